/*
 * Keeps one X connection for faking input, reading screen pixels and playing both ends of an XDND
 * file drop, and collects X errors for the whole process. begin() opens the connection that nearly
 * everything else uses, and end() closes it. Drops run as a conversation of client messages and
 * selection events: startFileDrag() sends the opening messages, and service() hands the replies to
 * the drop window or the drag source, whose state the getters read. That state has no lock, so
 * these calls belong on one thread; just the error list is guarded by a mutex.
 */
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace xsession
{
namespace
{
// An error as the handler saw it. The texts are looked up later in errors(), because an Xlib error
// handler must not make requests on the connection.
struct RawError
{
    // Kept to tell the harness's own connection from the others by comparing pointers; it isn't
    // used for calls, as its owner may have closed it.
    Display* display;
    int requestCode, minorCode, errorCode;
    unsigned long resource;
};

// The handler runs on whichever thread was reading the failing connection, so the list is touched
// only under this lock.
std::mutex errorLock;
std::vector<RawError> rawErrors;
Display* display = nullptr;

constexpr long xdndVersion = 5;

// Every connection in the process reports here: the harness's, the host toolkit's and the
// plug-in's. Xlib's default handler would end the process on the first error.
int onXError (Display* errorDisplay, XErrorEvent* event)
{
    const std::lock_guard<std::mutex> guard (errorLock);
    rawErrors.push_back ({ errorDisplay, event->request_code, event->minor_code, event->error_code, event->resourceid });
    // Xlib ignores the value; returning at all is what lets the process go on.
    return 0;
}

Atom atom (const char* name)
{
    return XInternAtom (display, name, False);
}

// Sends five longs as a format 32 message. Xlib takes these as long even where a long has 64 bits.
// With an empty event mask the server delivers to the client that created the window, so the
// receiver needs no event selection.
void sendClientMessage (Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent event;
    std::memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent (display, to, False, NoEventMask, &event);
}

//==============================================================================
// The drop window: accepts text/uri-list, asks for the selection on XdndDrop and reports
// XdndFinished to the source.
struct DropWindow
{
    Window window = 0;
    Window source = 0;
    std::vector<std::string> uris;
    std::string events;

    void note (const char* what)
    {
        if (! events.empty())
            events += " ";

        events += what;
    }

    // The source names its window in the first long of each message and the answers go there, so
    // it is stored again at each step.
    void handleClientMessage (const XClientMessageEvent& message)
    {
        if (message.message_type == atom ("XdndEnter"))
        {
            source = static_cast<Window> (message.data.l[0]);
            note ("enter");
        }
        else if (message.message_type == atom ("XdndPosition"))
        {
            source = static_cast<Window> (message.data.l[0]);
            // The 1 says that a drop is accepted here; the zeros give no rectangle in which the
            // source could stop sending positions.
            sendClientMessage (source, atom ("XdndStatus"), static_cast<long> (window), 1, 0, 0,
                               static_cast<long> (atom ("XdndActionCopy")));
        }
        else if (message.message_type == atom ("XdndLeave"))
        {
            note ("leave");
        }
        else if (message.message_type == atom ("XdndDrop"))
        {
            note ("drop");
            source = static_cast<Window> (message.data.l[0]);
            // Asks the source to write the list into a property of this window, with the drop's
            // own timestamp. The answer comes later as a SelectionNotify, which service() passes
            // to handleSelection().
            XConvertSelection (display, atom ("XdndSelection"), atom ("text/uri-list"), atom ("QUORBLIX_HOST_DROP"), window,
                               static_cast<Time> (message.data.l[2]));
        }
    }

    void handleSelection (const XSelectionEvent& selection)
    {
        // No property means that the source couldn't deliver. The URI list then stays as it was,
        // but XdndFinished is still sent below, so the source isn't left waiting.
        if (selection.property != None)
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;

            // The length counts 32-bit units, so up to 256 KiB are read; True deletes the property
            // once it has been read to its end.
            if (XGetWindowProperty (display, window, selection.property, 0, 65536, True, AnyPropertyType, &type, &format, &items,
                                    &after, &data)
                    == Success
                && data != nullptr)
            {
                std::string text (reinterpret_cast<const char*> (data), items * static_cast<unsigned long> (format / 8));
                XFree (data);

                // Splits at each CR or LF and drops empty pieces. In "a\r\nb\r\n" the first piece
                // ends at 1, the LF at 2 gives an empty piece that is skipped, and "b" starts at
                // 3.
                for (size_t start = 0; start < text.size();)
                {
                    auto end = text.find_first_of ("\r\n", start);

                    if (end == std::string::npos)
                        end = text.size();

                    if (end > start)
                        uris.push_back (text.substr (start, end - start));

                    start = end + 1;
                }
            }
        }

        note ("data");
        sendClientMessage (source, atom ("XdndFinished"), static_cast<long> (window), 1, static_cast<long> (atom ("XdndActionCopy")), 0, 0);
    }
};

DropWindow dropWindow;

//==============================================================================
// The drag source: owns XdndSelection and offers one URI as text/uri-list.
struct FileDrag
{
    Window window = 0;
    Window target = 0;
    std::string uri;
    std::string outcome;
    int x = 0, y = 0;
    // Set once XdndDrop is out: a target may send several XdndStatus messages, and a later one
    // must not drop again.
    bool dropSent = false;

    void handleClientMessage (const XClientMessageEvent& message)
    {
        if (message.message_type == atom ("XdndStatus") && ! dropSent)
        {
            // The lowest bit of the second long is the target's yes or no. On a no the drag ends
            // with XdndLeave, since the target has already had an XdndEnter.
            if ((message.data.l[1] & 1) != 0)
            {
                sendClientMessage (target, atom ("XdndDrop"), static_cast<long> (window), 0, CurrentTime, 0, 0);
                dropSent = true;
                outcome = "dropped";
            }
            else
            {
                sendClientMessage (target, atom ("XdndLeave"), static_cast<long> (window), 0, 0, 0, 0);
                outcome = "refused";
            }
        }
        else if (message.message_type == atom ("XdndFinished"))
        {
            outcome = "finished";
        }
    }

    // Hands the URI to the window that asked for the selection. The reply starts out as a refusal,
    // with no property, and is sent in either case, so the requestor isn't left waiting.
    void handleRequest (const XSelectionRequestEvent& request)
    {
        XEvent reply;
        std::memset (&reply, 0, sizeof (reply));
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;

        if (request.selection == atom ("XdndSelection") && request.property != None)
        {
            const auto list = uri + "\r\n";
            // The data has to be in the requestor's property before the notification goes out,
            // because the requestor reads it on receiving that.
            XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (list.data()), static_cast<int> (list.size()));
            reply.xselection.property = request.property;
        }

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
    }
};

FileDrag fileDrag;

// The XDND version a window takes drops in, or 0 when it takes none.
long dndVersionOf (Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;

    // Xlib returns format 32 items as an array of long, whatever the size of a long, hence the
    // cast below. A property of another format or without an item counts as no XDND support.
    if (XGetWindowProperty (display, window, atom ("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                            &data)
            == Success
        && type != None && format == 32 && items == 1 && data != nullptr)
        version = *reinterpret_cast<const long*> (data);

    // Xlib may have allocated data even when the checks above failed, so it is freed on each path.
    if (data != nullptr)
        XFree (data);

    return version;
}

bool isDndAware (Window window)
{
    return dndVersionOf (window) > 0;
}

// The innermost XDND-aware window under the pointer. The host's window is XDND-aware through the
// host's own toolkit, but only the plug-in's view, embedded in it, takes files for the editor.
Window dndTargetUnderPointer()
{
    // Goes from the root down to the child under the pointer, level by level, and lets a deeper
    // aware window replace a shallower one. With an aware host window, a plain frame and an aware
    // view inside each other, the view wins.
    Window target = None;

    for (Window window = DefaultRootWindow (display); window != None;)
    {
        if (isDndAware (window))
            target = window;

        Window root = None, child = None;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;

        // The query fails when the pointer is on another screen; the target found so far then
        // stands.
        if (! XQueryPointer (display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
            break;

        window = child;
    }

    return target;
}
} // namespace

//==============================================================================
std::string begin()
{
    // XInitThreads has to come before other Xlib calls, and the handler before the connection
    // opens, so that errors on it are recorded from the start.
    if (XInitThreads() == 0)
        return "Xlib has no thread support";

    XSetErrorHandler (onXError);
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return "can't open the X display";

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    // On this failure the connection stays open, and end() still closes it.
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        return "the X server has no XTEST extension";

    return {};
}

// Call errors() before this: without a connection the records have no texts and none counts as the
// harness's own.
void end()
{
    if (display == nullptr)
        return;

    if (dropWindow.window != 0)
        XDestroyWindow (display, dropWindow.window);

    if (fileDrag.window != 0)
        XDestroyWindow (display, fileDrag.window);

    // Waits for the server to handle the destroy requests, so an error they cause still reaches
    // the handler before the connection closes.
    XSync (display, False);
    XCloseDisplay (display);
    display = nullptr;
}

std::vector<ErrorRecord> errors()
{
    std::vector<RawError> raw;

    {
        // Copies the list and lets go of the lock before the Xlib calls below. One of those could
        // run onXError(), which takes the same mutex and would wait for itself.
        const std::lock_guard<std::mutex> guard (errorLock);
        raw = rawErrors;
    }

    std::vector<ErrorRecord> result;

    for (const auto& e : raw)
    {
        ErrorRecord record;
        record.requestCode = e.requestCode;
        record.minorCode = e.minorCode;
        record.errorCode = e.errorCode;
        record.resource = e.resource;
        record.fromHarness = e.display == display;

        char text[128] = {};

        if (display != nullptr)
        {
            XGetErrorText (display, e.errorCode, text, sizeof (text));
            record.error = text;
            // The error database is keyed by the request number as text, "12" for ConfigureWindow.
            // The same text is the default, so a request without an entry is shown as its number.
            const auto code = std::to_string (e.requestCode);
            XGetErrorDatabaseText (display, "XRequest", code.c_str(), code.c_str(), text, sizeof (text));
            record.request = text;
        }

        result.push_back (record);
    }

    return result;
}

int screenWidth()
{
    // Without a connection the size is 0, which makes grab() find an empty area and give up before
    // it calls Xlib.
    return display != nullptr ? DisplayWidth (display, DefaultScreen (display)) : 0;
}

int screenHeight()
{
    return display != nullptr ? DisplayHeight (display, DefaultScreen (display)) : 0;
}

void sync()
{
    if (display != nullptr)
        XSync (display, False);
}

// Takes screen pixels, not window ones. Unlike sync(), the input calls don't check the connection,
// so begin() must have succeeded.
void motion (int x, int y)
{
    XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
    sync();
}

// X numbers the left, middle and right buttons 1 to 3 and the wheel steps 4 and 5. A press holds
// until the matching call with down false.
void button (int number, bool down)
{
    XTestFakeButtonEvent (display, static_cast<unsigned int> (number), down ? True : False, CurrentTime);
    sync();
}

// Gives false, with nothing sent, for an unknown name or a key that the keyboard map lacks. No
// modifier is added: "A" presses the same key as "a", so the caller holds Shift.
bool key (const std::string& keysymName, bool down)
{
    const auto keysym = XStringToKeysym (keysymName.c_str());

    if (keysym == NoSymbol)
        return false;

    const auto code = XKeysymToKeycode (display, keysym);

    if (code == 0)
        return false;

    XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
    sync();
    return true;
}

bool isKeysymName (const std::string& name)
{
    return XStringToKeysym (name.c_str()) != NoSymbol;
}

void focusWindowUnderPointer()
{
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    Window window = DefaultRootWindow (display);

    // The innermost window: the plug-in's own, inside the host's embedding window.
    while (XQueryPointer (display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) && child != None)
        window = child;

    // With no child under the pointer the loop ends on the root window, and the focus is then left
    // where it was.
    if (window != DefaultRootWindow (display))
        XSetInputFocus (display, window, RevertToParent, CurrentTime);

    sync();
}

// Cuts the area to the screen but keeps the asked size for the result. With x = -10 and a width of
// 100, screen column 0 lands at index 10 of its row, and the ten before it stay 0. An area wholly
// off the screen gives false and no pixels.
bool grab (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels)
{
    pixels.clear();
    const int left = std::max (0, x), top = std::max (0, y);
    const int right = std::min (screenWidth(), x + width), bottom = std::min (screenHeight(), y + height);

    if (right <= left || bottom <= top)
        return false;

    auto* image = XGetImage (display, DefaultRootWindow (display), left, top, static_cast<unsigned int> (right - left),
                             static_cast<unsigned int> (bottom - top), AllPlanes, ZPixmap);

    if (image == nullptr)
        return false;

    pixels.assign (static_cast<size_t> (width) * static_cast<size_t> (height), 0u);

    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column)
        {
            const auto value = XGetPixel (image, column - left, row - top);
            // The set alpha byte tells a pixel that was read, even a black one, from the zeros
            // outside the screen.
            pixels[static_cast<size_t> (row - y) * static_cast<size_t> (width) + static_cast<size_t> (column - x)] =
                0xff000000u | static_cast<std::uint32_t> (value & 0xffffffu);
        }

    XDestroyImage (image);
    return true;
}

bool openDropWindow (int x, int y, int width, int height)
{
    // One drop window for the session: a second call leaves the open one where it is and gives
    // true; without a connection the answer is false.
    if (display == nullptr || dropWindow.window != 0)
        return dropWindow.window != 0;

    const auto screen = DefaultScreen (display);
    dropWindow.window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, static_cast<unsigned int> (width),
                                             static_cast<unsigned int> (height), 0, BlackPixel (display, screen),
                                             WhitePixel (display, screen));
    // A long, because Xlib reads format 32 property data as longs. It is set before the window is
    // mapped, so the window is XDND-aware from the moment it shows.
    const long version = xdndVersion;
    XChangeProperty (display, dropWindow.window, atom ("XdndAware"), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&version), 1);
    XStoreName (display, dropWindow.window, "quorblix-host drop window");
    XMapRaised (display, dropWindow.window);
    sync();
    return true;
}

std::vector<std::string> droppedUris()
{
    // Drops add up: nothing empties this list or the event text between two of them.
    return dropWindow.uris;
}

std::string dropWindowEvents()
{
    return dropWindow.events;
}

std::string startFileDrag (const std::string& uri, int x, int y)
{
    if (display == nullptr)
        return "no X display";

    // The source window is never mapped. It serves as the selection's owner and as the address for
    // replies, and later drags use it again.
    if (fileDrag.window == 0)
        fileDrag.window = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);

    // The motion waits for the server, so the search that follows finds the pointer at its new
    // place.
    motion (x, y);
    const auto target = dndTargetUnderPointer();

    if (target == None)
    {
        fileDrag.outcome = "no target";
        return "no XDND-aware window at the point";
    }

    fileDrag.target = target;
    fileDrag.uri = uri;
    fileDrag.dropSent = false;
    fileDrag.outcome.clear();
    fileDrag.x = x;
    fileDrag.y = y;

    // The selection is owned before the target hears of the drag, because the target may ask for
    // the data from then on.
    XSetSelectionOwner (display, atom ("XdndSelection"), fileDrag.window, CurrentTime);
    // The drag speaks the lower of the two versions: a target refuses an XdndEnter above its own
    // and answers nothing after it.
    const auto version = std::min (xdndVersion, dndVersionOf (target));
    // The version goes into the top byte, so 5 becomes 0x05000000. The lowest bit stays 0: the
    // types fit into the message itself, here just one.
    sendClientMessage (target, atom ("XdndEnter"), static_cast<long> (fileDrag.window), version << 24,
                       static_cast<long> (atom ("text/uri-list")), 0, 0);
    // The point is packed into one long, x above y: (300, 200) gives 300 * 65536 + 200 = 19661000.
    // The target's XdndStatus, read in service(), decides how the drag goes on.
    sendClientMessage (target, atom ("XdndPosition"), static_cast<long> (fileDrag.window), 0, (static_cast<long> (x) << 16) | y,
                       CurrentTime, static_cast<long> (atom ("XdndActionCopy")));
    sync();
    return {};
}

std::string fileDragOutcome()
{
    return fileDrag.outcome;
}

void service()
{
    if (display == nullptr)
        return;

    // Takes just the events that are already there, so the call returns at once when there are
    // none. XPending also sends out requests still in the buffer.
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == ClientMessage)
        {
            // The ids are 0 until the windows exist, so the second test keeps an event without a
            // window from matching.
            if (event.xclient.window == dropWindow.window && dropWindow.window != 0)
                dropWindow.handleClientMessage (event.xclient);
            else if (event.xclient.window == fileDrag.window && fileDrag.window != 0)
                fileDrag.handleClientMessage (event.xclient);
        }
        else if (event.type == SelectionNotify && event.xselection.requestor == dropWindow.window)
        {
            dropWindow.handleSelection (event.xselection);
        }
        else if (event.type == SelectionRequest)
        {
            fileDrag.handleRequest (event.xselectionrequest);
        }
    }
}
} // namespace xsession
