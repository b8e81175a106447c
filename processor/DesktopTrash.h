#pragma once

#include <juce_core/juce_core.h>

// The trash that Linux file managers share (the freedesktop.org layout): a trash folder holds the
// trashed files and folders in "files" and, in "info", one ".trashinfo" record per item that says
// where it came from, so a file manager can put it back. Files of the home file system go to the
// home trash; a file of another file system goes to the trash at the top of its own file system,
// so it is renamed, never copied; only when that file system gives no trash is it copied into the
// home trash. Message thread.
namespace DesktopTrash
{
// One trash folder. Its records name the items' paths relative to the top directory when it has
// one (a trash at the top of a file system), else as full paths (the home trash).
struct TrashFolder
{
    juce::File folder;
    juce::File topDirectory;
};

// $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
juce::File getHomeTrashFolder();

// The trash that takes the item by a rename: the home trash when the item lies on its file
// system; otherwise, at the top directory of the item's file system, ".Trash/<uid>" when an
// administrator made ".Trash" (a sticky folder, not a link) and else ".Trash-<uid>", made with
// mode 0700 when missing. An empty folder when neither can be used.
TrashFolder findTrashFolder (const juce::File& item);

// Moves a file or a folder into the trash folder under a name the trash doesn't hold yet
// ("Beat (2)" after "Beat"), with its record. When the trash lies on another file system the item
// is copied whole (folders with everything inside, links as links), the copy is compared with the
// original, and only then is the original removed. False, with the original untouched and
// nothing left in the trash, when any step fails; false also when the copy is in the trash but
// the original could not be removed completely.
bool moveIntoTrash (const juce::File& item, const TrashFolder& trash);

// The item to the trash of its own file system, else copied into the home trash. True when it is
// gone from where it was.
bool moveToTrash (const juce::File& item);
} // namespace DesktopTrash
