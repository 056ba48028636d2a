#pragma once

#include <QMainWindow>

class CTembroliaView;

// The main window: the list view fills it.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(QWidget *parent = nullptr);

    CTembroliaView *view() const { return m_view; }

private:
    CTembroliaView *m_view;
};
