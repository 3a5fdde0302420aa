// A VST3 host of its own, as a DAW is one: it opens the built plug-in's editor in an X window, with a component
// handler that offers parameter menus (IComponentHandler3), records which parameter each menu was made for and
// where it was shown, and hears the edits the editor makes. The mouse is X's own, driven by xdotool.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstcontextmenu.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <poll.h>

#include "BuiltBundles.h"
#include "EditorWindow.h"

using namespace Steinberg;

namespace
{
// Takes self already cast to the wanted base, because its address goes into *obj unchanged. On a
// mismatch *obj is left as it was, so calls can be chained with || until one interface fits.
template <typename Interface>
bool offer (const TUID asked, FUnknown* self, void** obj)
{
    if (! FUnknownPrivate::iidEqual (asked, Interface::iid))
        return false;

    *obj = self;
    return true;
}

// The host owns every object below for the whole test, so counting references would change nothing.
#define YW_HOST_OWNED                                   \
    uint32 PLUGIN_API addRef() override { return 1; }   \
    uint32 PLUGIN_API release() override { return 1; }

class HostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        // The || binds tighter than the ?:, so a match on either interface gives kResultOk.
        return offer<FUnknown> (asked, this, obj) || offer<Vst::IHostApplication> (asked, this, obj) ? kResultOk : kNoInterface;
    }
    YW_HOST_OWNED

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* ours = "parameter menu test host";
        // The assignment inside the condition copies the closing zero too before it ends the loop:
        // 24 characters and the zero, well within the 128 of a String128.
        for (int i = 0; (name[i] = (Vst::TChar) ours[i]) != 0; ++i) {}
        return kResultOk;
    }

    // The host makes no objects for the plug-in, such as messages. The pointer is cleared so that
    // a caller that ignores the result finds null rather than an old value.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// The plug-in's window frame, and on Linux the host's event loop: the plug-in's file descriptors and timers are
// served by the host's thread, as in a DAW.
class PlugFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    PlugFrame (Display* displayIn, ::Window windowIn) : display (displayIn), window (windowIn) {}

    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        // The class has two FUnknown bases at different addresses, so each interface needs its own
        // cast. FUnknown is answered from the IPlugFrame side below, which gives the object one
        // identity whichever interface is asked.
        if (offer<Linux::IRunLoop> (asked, static_cast<Linux::IRunLoop*> (this), obj))
            return kResultOk;

        return offer<FUnknown> (asked, static_cast<IPlugFrame*> (this), obj) || offer<IPlugFrame> (asked, static_cast<IPlugFrame*> (this), obj)
                 ? kResultOk : kNoInterface;
    }
    YW_HOST_OWNED

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        // The window takes its new size first, and XSync waits until the server has handled that,
        // so onSize finds the window already as large as the view is told.
        XResizeWindow (display, window, (unsigned) size->getWidth(), (unsigned) size->getHeight());
        XSync (display, False);
        return view->onSize (size);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Drops every entry of this handler, so one registered for several descriptors loses them
        // all at once.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        // The first call is due one whole interval from now, not at once.
        timers.push_back ({ handler, std::chrono::milliseconds (ms), Clock::now() + std::chrono::milliseconds (ms) });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    // Serves the plug-in's descriptors and timers, and drains the host window's own events, for that long.
    void runFor (std::chrono::milliseconds duration)
    {
        // The end is checked between passes, so a call can overrun by one poll and the callbacks
        // that follow it. A duration of zero serves nothing.
        for (const auto end = Clock::now() + duration; Clock::now() < end;)
        {
            // Built anew in each pass, because callbacks can change the list of handlers.
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back ({ h.fd, POLLIN, 0 });

            // Waits at most 5 ms, which bounds how late a timer is noticed while the descriptors
            // are quiet. With no descriptors at all it is simply a short sleep.
            poll (fds.data(), fds.size(), 5);

            // A callback may unregister any handler, its own included.
            const auto ready = handlers;
            // The copy keeps ready[i] in step with fds[i] while callbacks alter the real list; the
            // lookup in that real list then skips a handler that an earlier callback has removed.
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && registered (ready[i].handler))
                    ready[i].handler->onFDIsSet (ready[i].fd);

            // A copy again, since onTimer may register or unregister timers and so move the list's
            // storage during the loop.
            const auto due = timers;
            for (const auto& t : due)
            {
                if (Clock::now() < t.next)
                    continue;

                // The next time is set in the real list before the callback runs, and counted from
                // now rather than from the missed deadline: a 10 ms timer served 35 ms late fires
                // once, not several times in a row.
                for (auto& kept : timers)
                    if (kept.handler == t.handler)
                        kept.next = Clock::now() + kept.interval;

                t.handler->onTimer();
            }

            // The events are thrown away, just to keep the queue from growing. XNextEvent blocks
            // on an empty queue, hence the check with XPending first.
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    bool registered (Linux::IEventHandler* handler) const
    {
        return std::any_of (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.handler == handler; });
    }

    struct Handler { Linux::IEventHandler* handler; Linux::FileDescriptor fd; };
    struct Timer { Linux::ITimerHandler* handler; std::chrono::milliseconds interval; Clock::time_point next; };

    Display* display;
    ::Window window;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

struct ShownMenu
{
    Vst::ParamID parameter;
    // As the plug-in passed them to popup, relative to its view. The test compares them directly
    // with pointer positions relative to the host window.
    int x, y;
};

// Records instead of drawing: popup returns at once and puts no window on the screen, so nothing
// covers the editor or holds the mouse when the next click comes.
class ParameterMenu : public Vst::IContextMenu
{
public:
    ParameterMenu (Vst::ParamID parameterIn, std::vector<ShownMenu>& shownIn) : parameter (parameterIn), shown (shownIn) {}

    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        return offer<FUnknown> (asked, this, obj) || offer<Vst::IContextMenu> (asked, this, obj) ? kResultOk : kNoInterface;
    }
    YW_HOST_OWNED

    int32 PLUGIN_API getItemCount() override { return 0; }
    tresult PLUGIN_API getItem (int32, Item&, Vst::IContextMenuTarget**) override { return kResultFalse; }
    // Items the plug-in adds are accepted and dropped, so getItemCount stays 0.
    tresult PLUGIN_API addItem (const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
    tresult PLUGIN_API removeItem (const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }

    tresult PLUGIN_API popup (UCoord x, UCoord y) override
    {
        shown.push_back ({ parameter, x, y });
        return kResultOk;
    }

private:
    Vst::ParamID parameter;
    // Refers to the list in the ComponentHandler that made this menu, so the handler must outlive
    // the menu; it does, as it owns it.
    std::vector<ShownMenu>& shown;
};

class ComponentHandler : public Vst::IComponentHandler, public Vst::IComponentHandler3
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        // As in PlugFrame, two FUnknown bases call for a cast per interface, and FUnknown comes
        // from one fixed side.
        if (offer<Vst::IComponentHandler3> (asked, static_cast<Vst::IComponentHandler3*> (this), obj))
            return kResultOk;

        return offer<FUnknown> (asked, static_cast<Vst::IComponentHandler*> (this), obj)
                   || offer<Vst::IComponentHandler> (asked, static_cast<Vst::IComponentHandler*> (this), obj)
                 ? kResultOk : kNoInterface;
    }
    YW_HOST_OWNED

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    // The value is not kept; the test needs to know just which parameter moved, and which one
    // moved first.
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue) override { edited.push_back (id); return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    Vst::IContextMenu* PLUGIN_API createContextMenu (IPlugView*, const Vst::ParamID* id) override
    {
        // A null id is recorded as parameter 0. The menu stays in the list after the plug-in
        // releases it, since release frees nothing here.
        menus.push_back (std::make_unique<ParameterMenu> (id != nullptr ? *id : 0, shown));
        return menus.back().get();
    }

    std::vector<ShownMenu> shown;
    std::vector<Vst::ParamID> edited;

private:
    // Held by pointer, so the menus handed out keep their addresses when the vector grows.
    std::vector<std::unique_ptr<ParameterMenu>> menus;
};

// Asks an object for another of its interfaces; null if it has none. The static_cast from void*
// relies on queryInterface having stored the address of that very interface.
template <typename Interface>
Interface* interfaceOf (FUnknown* object)
{
    void* found = nullptr;
    return object->queryInterface (Interface::iid, &found) == kResultOk ? static_cast<Interface*> (found) : nullptr;
}

// Blocks until xdotool has exited. With actions "20 60 click 3" it moves the pointer to 20, 60
// within the window and presses the right button there. A failed ASSERT leaves this helper, not
// the test that called it.
void xdotool (::Window window, const std::string& actions)
{
    const auto command = "xdotool mousemove --window " + std::to_string (window) + " " + actions;
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}
}

// Works in two passes: a sweep of right-clicks finds a knob without knowing the page's layout,
// then the places found are clicked again, one at a time, to compare the menu's parameter with the
// one the wheel edits.
TEST (HostParameterMenu, ARightClickOnAKnobOpensTheHostsMenuForItsParameterWhereThePointerIs)
{
    ASSERT_TRUE (makeWindowManagerAtoms()) << "needs an X server";
    auto* display = XOpenDisplay (nullptr);
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 900, 0, 0, 0);
    XMapWindow (display, window);
    // The window must exist on the server before its id is given to anyone on another X
    // connection, as xdotool is.
    XSync (display, False);

    // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, rather than at
    // some later call.
    auto* module = dlopen (YW_VST3_BUNDLE "/Contents/x86_64-linux/YW Tindrel.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
    ASSERT_TRUE (moduleEntry != nullptr && getFactory != nullptr);
    // The module is initialised with its own library handle, and this has to come before the
    // factory is asked for.
    ASSERT_TRUE (moduleEntry (module));
    auto* factory = getFactory();

    HostApplication hostApplication;
    Vst::IComponent* component = nullptr;

    // Stops at the first audio effect class that yields a component; classes of other categories,
    // such as controllers, are passed over.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        factory->getClassInfo (i, &info);
        if (std::string (info.category) == kVstAudioEffectClass)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }

    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->initialize (&hostApplication), kResultOk);

    TUID controllerClass;
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (component->getControllerClassId (controllerClass), kResultOk);
    ASSERT_EQ (factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
    ASSERT_EQ (controller->initialize (&hostApplication), kResultOk);

    auto* componentPoint = interfaceOf<Vst::IConnectionPoint> (component);
    auto* controllerPoint = interfaceOf<Vst::IConnectionPoint> (controller);
    ASSERT_TRUE (componentPoint != nullptr && controllerPoint != nullptr);
    // Connected both ways, so that either half can send messages to the other.
    controllerPoint->connect (componentPoint);
    componentPoint->connect (controllerPoint);

    ComponentHandler handler;
    ASSERT_EQ (controller->setComponentHandler (&handler), kResultOk);

    // Keyed by id, because menus and edits name a parameter by its id and not by its index.
    std::map<Vst::ParamID, Vst::ParameterInfo> parameters;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        parameters[info.id] = info;
    }

    auto* view = controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    PlugFrame frame (display, window);
    // Set before attached, so that the view can already reach the run loop through its frame while
    // it opens.
    view->setFrame (&frame);
    // The X window id itself travels in the pointer argument; it is not the address of one.
    ASSERT_EQ (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID), kResultOk);
    ViewRect size;
    view->getSize (&size);
    XResizeWindow (display, window, (unsigned) size.getWidth(), (unsigned) size.getHeight());

    // Right-clicks across the editor, row by row and again until the page is up, find where menus open: each
    // right-click on a control opens the host's menu for its parameter. The first knob's (a continuous
    // parameter's) places are kept, up to the first row below them without one.
    constexpr int spacing = 40;
    // Optional rather than a plain id, since 0 can be a real parameter's id.
    std::optional<Vst::ParamID> knob;
    std::vector<ShownMenu> places;
    // A stepCount of 0 marks a continuous parameter. An id the controller does not list is refused
    // first, as at() would throw on it.
    const auto isKnob = [&parameters] (Vst::ParamID id) { return parameters.count (id) > 0 && parameters.at (id).stepCount == 0; };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (90);

    // The deadline is looked at between sweeps, so a sweep already under way is finished.
    for (bool passed = false; ! passed && std::chrono::steady_clock::now() < giveUp;)
    {
        for (int y = spacing / 2; y < size.getHeight() && ! passed; y += spacing)
        {
            bool knobInRow = false;

            for (int x = spacing / 2; x < size.getWidth(); x += spacing)
            {
                xdotool (window, std::to_string (x) + " " + std::to_string (y) + " click 3");
                // The editor's events are served on this thread, so the click has no effect until
                // the loop runs. A menu that comes later than this is picked up after a following
                // click, still with its own coordinates.
                frame.runFor (std::chrono::milliseconds (20));

                for (const auto& menu : handler.shown)
                {
                    // The first continuous parameter found is kept for the rest of the search;
                    // menus of others are ignored from then on.
                    if (! knob.has_value() && isKnob (menu.parameter))
                        knob = menu.parameter;

                    if (menu.parameter == knob)
                    {
                        places.push_back (menu);
                        knobInRow = true;
                    }
                }

                // Emptied after each click, so that no menu is counted twice.
                handler.shown.clear();
            }

            // Rows above the knob do not end the search, as knob is still empty there. If its
            // menus open in the rows at 100 and 140, the row at 180 without one does.
            passed = knob.has_value() && ! knobInRow;
        }
    }

    // A knob found also means at least one place, as both are filled in the same step; the
    // averages below divide by that count.
    ASSERT_TRUE (knob.has_value()) << "no right-click on a knob opened the host's menu";

    // Serves the plug-in in 10 ms slices until the condition holds or the time is up, then tests
    // it once more for the result.
    const auto waitFor = [&frame] (auto condition, int ms)
    {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
             ! condition() && std::chrono::steady_clock::now() < end;)
            frame.runFor (std::chrono::milliseconds (10));
        return condition();
    };

    // The dial sits amid its label and value, so the places nearest the middle of where its menus opened come first.
    const auto middleX = std::accumulate (places.begin(), places.end(), 0, [] (int sum, const auto& p) { return sum + p.x; }) / (int) places.size();
    // The size is cast to int to keep the division signed. Places at 100, 140 and 180 have their
    // middle at 140.
    const auto middleY = std::accumulate (places.begin(), places.end(), 0, [] (int sum, const auto& p) { return sum + p.y; }) / (int) places.size();
    std::sort (places.begin(), places.end(), [=] (const auto& a, const auto& b)
    {
        return std::hypot (a.x - middleX, a.y - middleY) < std::hypot (b.x - middleX, b.y - middleY);
    });

    // With the pointer held still on one of those places: the right-click opens the host's menu there, for the
    // parameter that the mouse wheel turns from the same place (one on the knob's dial rather than its label), down
    // and back up, so that a knob at either end of its range moves too.
    bool turned = false;

    for (const auto& place : places)
    {
        handler.shown.clear();
        xdotool (window, std::to_string (place.x) + " " + std::to_string (place.y) + " click 3");
        ASSERT_TRUE (waitFor ([&handler] { return ! handler.shown.empty(); }, 5000)) << "no menu at " << place.x << ", " << place.y;
        // A copy, so it stays valid whatever is later added to or cleared from the handler's list.
        const auto shown = handler.shown.front();
        // The two offsets are added: one pixel off each way passes, two one way and one the other
        // does not.
        EXPECT_LE (std::abs (shown.x - place.x) + std::abs (shown.y - place.y), 2) << "the menu opened away from the pointer";

        // Cleared after the menu has opened, so an edit caused by the right-click is not taken for
        // the wheel's.
        handler.edited.clear();
        // X reports the wheel as buttons, 5 for down and 4 for up. A knob at its maximum answers
        // the first, one at its minimum the second.
        xdotool (window, std::to_string (place.x) + " " + std::to_string (place.y) + " click 5 click 4");

        // No edit within a second means the wheel does nothing at this place, so the next one
        // outwards is tried.
        if (! waitFor ([&handler] { return ! handler.edited.empty(); }, 1000))
            continue;

        turned = true;
        EXPECT_EQ (handler.edited.front(), shown.parameter) << "the menu was for another parameter than the knob's";
        EXPECT_EQ (shown.parameter, *knob) << "the menu was for another parameter than the one found there";
        break;
    }

    // Not an ASSERT, so the plug-in is still taken down in order below.
    EXPECT_TRUE (turned) << "the wheel moved nothing where the knob's menu opened";

    // Taken down in the reverse of the order it was set up: the view goes first, then the handler
    // is withdrawn and the halves are disconnected before either is terminated.
    view->removed();
    view->release();
    controller->setComponentHandler (nullptr);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    // Gives the callbacks the plug-in still has registered with the run loop time to run before
    // ModuleExit.
    frame.runFor (std::chrono::milliseconds (100));

    if (auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
        moduleExit();

    XDestroyWindow (display, window);
    XCloseDisplay (display);
}
