#include "frame/mainframe.h"

#include "list/tembroliaview.h"

CMainFrame::CMainFrame(QWidget *parent) : QMainWindow(parent), m_view(new CTembroliaView(this))
{
    setWindowTitle(QStringLiteral("Tembrolia"));
    m_view->PreCreateWindow();
    setCentralWidget(m_view);
    resize(800, 600);
}
