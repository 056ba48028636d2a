#pragma once

// Resource and command ids.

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

// The framework's standard commands.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int AFX_IDW_TOOLBAR = 59392;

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

// Strings of the program and of the framework's messages.
inline constexpr int IDS_APP_NAME = 57344;          // AFX_IDS_APP_TITLE
inline constexpr int IDS_UNTITLED = 61443;          // a new document's title
inline constexpr int IDS_FAILED_TO_CREATE = 61700;  // "Failed to create empty document."
inline constexpr int IDS_UNEXPECTED_FORMAT = 61800; // the file ended early
inline constexpr int IDS_FAILED_TO_OPEN = 61801;
inline constexpr int IDS_FAILED_TO_SAVE = 61802;
inline constexpr int IDS_SAVE_CHANGES = 61803;    // "Save changes to %1?"
inline constexpr int IDS_DELETE_QUESTION = 61804; // "Are you sure you want to delete this item?"
inline constexpr int IDS_DELETE_CAPTION = 61805;  // "Delete Item"
// The file error texts, one per cause, in the order of platform::FileException::Cause.
inline constexpr int IDS_FILE_ERROR_FIRST = 61900;
