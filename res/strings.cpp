/*
 * Keeps the program's texts in one map and turns the one asked for into a QString. A text comes
 * back exactly as stored: a %1 is still to be filled in by the caller, and parts separated by line
 * breaks are still to be split.
 */
#include "res/strings.h"

#include "res/resource.h"

#include <QStringList>

#include <unordered_map>

namespace {

// The map sits inside a function so that it is built at the first lookup, even when that lookup
// comes from another file's static initialiser.
const std::unordered_map<int, const char *> &table()
{
    // Ids must be distinct, because the map keeps a single text per key and drops a second one
    // silently. In the first text the empty parts count: without their line breaks the later parts
    // would move forward. File errors are found by adding the cause to the first id, so cause 2
    // gives "%1 was not found."
    static const std::unordered_map<int, const char *> strings = {
        {IDR_MAINFRAME, "Tembrolia\n\nTembro\n\n\nTembrolia.Document\nTembro Document"},
        {IDS_APP_NAME, "Tembrolia"},
        {IDS_UNTITLED, "Untitled"},
        {IDS_FAILED_TO_CREATE, "Failed to create empty document."},
        {IDS_UNEXPECTED_FORMAT, "Unexpected file format."},
        {IDS_FAILED_TO_OPEN, "Failed to open document."},
        {IDS_FAILED_TO_SAVE, "Failed to save document."},
        {IDS_SAVE_CHANGES, "Save changes to %1?"},
        {IDS_DELETE_QUESTION, "Are you sure you want to delete this item?"},
        {IDS_DELETE_CAPTION, "Delete Item"},
        {IDS_OUT_OF_MEMORY, "Not enough memory: nothing was changed."},
        {IDS_NO_NUMBER_LEFT, "No entry number is left after %1."},

        // Prompts for a status bar, then the tooltip.
        {ID_FILE_NEW, "Create a new catalogue\nNew"},
        {ID_FILE_OPEN, "Open an existing catalogue\nOpen"},
        {ID_FILE_SAVE, "Save the catalogue\nSave"},
        {ID_FILE_SAVE_AS, "Save the catalogue under a new name\nSave"},
        {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
        {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
        {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
        {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},

        // File errors, by cause.
        {IDS_FILE_ERROR_FIRST + 0, "No error occurred."},
        {IDS_FILE_ERROR_FIRST + 1, "An unknown error occurred while accessing %1."},
        {IDS_FILE_ERROR_FIRST + 2, "%1 was not found."},
        {IDS_FILE_ERROR_FIRST + 3, "%1 contains an invalid path."},
        {IDS_FILE_ERROR_FIRST + 4, "%1 could not be opened because there are too many open files."},
        {IDS_FILE_ERROR_FIRST + 5, "Access to %1 was denied."},
        {IDS_FILE_ERROR_FIRST + 6, "An invalid file handle was associated with %1."},
        {IDS_FILE_ERROR_FIRST + 7, "%1 could not be removed because it is the current directory."},
        {IDS_FILE_ERROR_FIRST + 8, "%1 could not be created because the directory is full."},
        {IDS_FILE_ERROR_FIRST + 9, "Seek failed on %1"},
        {IDS_FILE_ERROR_FIRST + 10, "A hardware I/O error was reported while accessing %1."},
        {IDS_FILE_ERROR_FIRST + 11, "A sharing violation occurred while accessing %1."},
        {IDS_FILE_ERROR_FIRST + 12, "A locking violation occurred while accessing %1."},
        {IDS_FILE_ERROR_FIRST + 13, "Disk full while accessing %1."},
        {IDS_FILE_ERROR_FIRST + 14, "An attempt was made to access %1 past its end."},
    };
    return strings;
}

} // namespace

QString loadString(int id)
{
    // Searching with find() leaves the table as it is when the id is unknown.
    const auto found = table().find(id);
    // Each byte becomes one character, so the texts must stay within Latin-1; an accented letter
    // stored as two UTF-8 bytes would show as two characters.
    return found == table().end() ? QString() : QString::fromLatin1(found->second);
}
