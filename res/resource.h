#pragma once

// Resource and command ids. The framework's standard ones come from the framework.

#include "framework/standardids.h"

// Every resource of the shell: template string, menu, accelerators, toolbar, main icon.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_TEMBROTYPE = 129; // the document icon
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_ITEM = 131;

// The program's own commands.
inline constexpr int ID_ITEM_INSERT = 32771;
inline constexpr int ID_ITEM_EDIT = 32772;
inline constexpr int ID_ITEM_DELETE = 32773;
inline constexpr int ID_VIEW_SORT = 32774;

// Item form controls.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_TITLE = 1000;
inline constexpr int IDC_HANDLE = 1001;
inline constexpr int IDC_GROUPS = 1002;
inline constexpr int IDC_REALNAME = 1003;
inline constexpr int IDC_COUNTRY = 1005;
inline constexpr int IDC_DAY = 1006;
inline constexpr int IDC_MONTH = 1007;
inline constexpr int IDC_YEAR = 1008;
inline constexpr int IDC_REMARKS = 1010;

// The program's own strings.
inline constexpr int IDS_DELETE_QUESTION = 61804; // "Are you sure you want to delete this item?"
inline constexpr int IDS_DELETE_CAPTION = 61805;  // "Delete Item"
// Insert, Edit, Delete or a sort that found no room for its change.
inline constexpr int IDS_OUT_OF_MEMORY = 61806;  // "Not enough memory: nothing was changed."
inline constexpr int IDS_NO_NUMBER_LEFT = 61810; // "No entry number is left after %1."
