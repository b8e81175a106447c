#include "editor/DelayBox.h"

#include "editor/EditorOwner.h"

DelayBox::DelayBox (EditorOwner& editorOwner) : owner (editorOwner)
{
    setComponentID ("trackdelay");
}
