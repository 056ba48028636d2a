#include "form/itemdlg.h"

#include "core/codepage.h"
#include "core/coverdate.h"
#include "core/valuetables.h"
#include "res/itemdialog.h"
#include "res/resource.h"

static_assert(IDOK == framework::IDOK && IDCANCEL == framework::IDCANCEL);

namespace {

template <std::size_t N>
void fill(framework::DropDownList &list, const std::array<const char *, N> &texts)
{
    for (const char *text : texts)
        list.AddString(QString::fromLatin1(text));
}

// Selects the first entry from the top that begins with the stored text, ignoring case; entry 0
// stays selected when none does. Returns the selected index.
int preselect(framework::DropDownList &list, const QByteArray &stored)
{
    list.SelectString(-1, core::CodePage::ansi().toUnicode(stored));
    return list.GetCurSel();
}

} // namespace

CItemDlg::CItemDlg(QWidget *parent) : framework::Dialog(itemDialogTemplate(), parent) {}

CItemDlg::~CItemDlg() = default;

bool CItemDlg::OnCommand(int id, framework::Notification code)
{
    using framework::Notification;
    static const std::array<NotifyEntry<CItemDlg>, 4> map = {{
        {Notification::selChange, IDC_MONTH, &CItemDlg::OnSelchangeMonth},
        {Notification::selChange, IDC_YEAR, &CItemDlg::OnSelchangeYear},
        {Notification::selChange, IDC_COUNTRY, &CItemDlg::OnSelchangeCountry},
        {Notification::selChange, IDC_DAY, &CItemDlg::OnSelchangeDay},
    }};
    return dispatch(*this, map, id, code) || framework::Dialog::OnCommand(id, code);
}

void CItemDlg::DoDataExchange(framework::DataExchange &dx)
{
    framework::Dialog::DoDataExchange(dx);
    framework::DDX_Control(dx, IDC_YEAR, m_cbYear);
    framework::DDX_Control(dx, IDC_MONTH, m_cbMonth);
    framework::DDX_Control(dx, IDC_COUNTRY, m_cbCountry);
    framework::DDX_Control(dx, IDC_DAY, m_cbDay);
    framework::DDX_Text(dx, IDC_GROUPS, m_strGroups);
    framework::DDX_Text(dx, IDC_HANDLE, m_strHandle);
    framework::DDX_Text(dx, IDC_REALNAME, m_strRealName);
    framework::DDX_Text(dx, IDC_REMARKS, m_strRemarks);
    framework::DDX_Text(dx, IDC_TITLE, m_strTitle);
}

bool CItemDlg::OnInitDialog()
{
    framework::Dialog::OnInitDialog();

    m_cbCountry->AddString(QString::fromLatin1(core::unknownCountryText));
    for (std::size_t i = 1; i < core::countryNames.size(); ++i)
        m_cbCountry->AddString(QString::fromLatin1(core::countryNames[i]));
    fill(*m_cbDay, core::dayNames);
    fill(*m_cbMonth, core::monthNames);
    // A sorted list; "----" sorts before every year, so the entries stand in table order.
    fill(*m_cbYear, core::yearNames);

    m_cbDay->SetCurSel(0);
    m_cbMonth->SetCurSel(0);
    m_cbYear->SetCurSel(0);
    m_cbCountry->SetCurSel(0);
    m_nDay = m_nMonth = m_nYear = m_nCountry = 0;

    if (m_bInsert) {
        setWindowTitle(QStringLiteral("Insert New Item"));
        return true;
    }

    // Preselection is the program's own choice, so the Day list keeps all its days until the
    // user changes the month or the year.
    m_nCountry = preselect(*m_cbCountry, m_strCountry);
    m_nDay = preselect(*m_cbDay, m_strDay);
    m_nMonth = preselect(*m_cbMonth, m_strMonth);
    m_nYear = preselect(*m_cbYear, m_strYear);
    setWindowTitle(QStringLiteral("Edit Item"));
    return true;
}

void CItemDlg::RemoveDays29To31()
{
    for (const char *day : {"29", "30", "31"})
        m_cbDay->DeleteString(m_cbDay->FindString(-1, QString::fromLatin1(day)));
}

// The Day list follows the month and the year: it offers only the days of the chosen month.
void CItemDlg::OnSelchangeMonth()
{
    const int day = m_cbDay->GetCurSel();
    RemoveDays29To31();

    // The days after 28 that the month has, appended in order.
    const int days = core::daysInMonth(m_cbMonth->GetCurSel(), m_cbYear->GetCurSel());
    for (int d = 29; d <= days; ++d)
        m_cbDay->InsertString(-1, QString::fromLatin1(core::dayNames[static_cast<std::size_t>(d)]));

    const int last = m_cbDay->GetCount() - 1;
    m_cbDay->SetCurSel(day > last ? last : day);

    m_nDay = m_cbDay->GetCurSel();
    m_nMonth = m_cbMonth->GetCurSel();
}

void CItemDlg::OnSelchangeYear()
{
    OnSelchangeMonth();
    m_nYear = m_cbYear->GetCurSel();
}

void CItemDlg::OnSelchangeCountry()
{
    m_nCountry = m_cbCountry->GetCurSel();
}

void CItemDlg::OnSelchangeDay()
{
    m_nDay = m_cbDay->GetCurSel();
}
