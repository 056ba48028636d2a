#pragma once

// The framework's standard ids, as every program on it knows them: commands, control bars and
// the strings of the framework's own messages, which the program's string table supplies.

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

// Strings the framework shows.
inline constexpr int IDS_APP_NAME = 57344;          // AFX_IDS_APP_TITLE
inline constexpr int IDS_UNTITLED = 61443;          // a new document's title
inline constexpr int IDS_FAILED_TO_CREATE = 61700;  // "Failed to create empty document."
inline constexpr int IDS_UNEXPECTED_FORMAT = 61800; // the file ended early
inline constexpr int IDS_FAILED_TO_OPEN = 61801;
inline constexpr int IDS_FAILED_TO_SAVE = 61802;
inline constexpr int IDS_SAVE_CHANGES = 61803; // "Save changes to %1?"
// The file error texts, one per cause, in the order of core::FileException::Cause.
inline constexpr int IDS_FILE_ERROR_FIRST = 61900;
