#pragma once

#include "framework/dialog.h"
#include "framework/dropdownlist.h"

#include <QByteArray>

// The item form: one catalogue entry's five texts in edit boxes and its Country, Day, Month and
// Year in drop-down lists. It never touches the rows; the caller fills the texts before it opens
// and reads the texts and the four list indexes (into the value tables) after it closed with OK.
class CItemDlg : public framework::Dialog
{
    Q_OBJECT

public:
    explicit CItemDlg(QWidget *parent = nullptr);
    ~CItemDlg() override;

    // Non-zero: insert mode; 0: edit mode. Set by the caller before DoModal.
    qint32 m_bInsert = 0;
    // Edit mode: the row's texts that preselect the lists.
    QByteArray m_strCountry;
    QByteArray m_strDay;
    QByteArray m_strMonth;
    QByteArray m_strYear;
    // Bound to the lists while the form is open.
    QPointer<framework::DropDownList> m_cbYear;
    QPointer<framework::DropDownList> m_cbMonth;
    QPointer<framework::DropDownList> m_cbCountry;
    QPointer<framework::DropDownList> m_cbDay;
    // Exchanged with the edit boxes.
    QByteArray m_strGroups;
    QByteArray m_strHandle;
    QByteArray m_strRealName;
    QByteArray m_strRemarks;
    QByteArray m_strTitle;
    // The lists' selections, kept current while the form is open.
    qint32 m_nCountry = 0;
    qint32 m_nDay = 0;
    qint32 m_nMonth = 0;
    qint32 m_nYear = 0;

protected:
    void DoDataExchange(framework::DataExchange &dx) override;
    bool OnInitDialog() override;
    bool OnCommand(int id, framework::Notification code) override;

    // Gives the Day list the days of the chosen month and year, keeping the chosen day where it
    // still exists and moving it to the last day otherwise.
    void OnSelchangeMonth();
    void OnSelchangeYear();
    void OnSelchangeCountry();
    void OnSelchangeDay();

private:
    // Takes "29", "30" and "31" out of the Day list, those that are in it.
    void RemoveDays29To31();
};
