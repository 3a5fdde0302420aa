// Stands in for the web view helper where the editor looks for it, and misbehaves as a broken or hostile
// helper would. YW_FAKE_HELPER names the misbehaviour; every start adds a line to the file YW_FAKE_HELPER_LOG
// with the time in milliseconds. It takes the first view the editor opens in it and misbehaves on that view's
// socket; where a misbehaviour says so, it takes the next view too, adding a line to YW_FAKE_HELPER_VIEWS for
// each view it takes.

#include "web/linux/HelperProtocol.h"
#include "web/linux/ViewHandOver.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace protocol = yw::web::protocol;

namespace
{
constexpr int controlSocket = protocol::helperSocketDescriptor;
constexpr int editorSocket = controlSocket + 1;

// Waits for the next view's socket and puts it on editorSocket.
bool takeView()
{
    const auto received = yw::web::viewHandOver::receive (controlSocket, 0);

    if (received.socket < 0 || ::dup2 (received.socket, editorSocket) != editorSocket)
        return false;

    if (const auto* log = std::getenv ("YW_FAKE_HELPER_VIEWS"))
        std::ofstream (log, std::ios::app) << "view\n";

    return true;
}

bool send (const std::vector<std::uint8_t>& frame)
{
    for (size_t written = 0; written < frame.size();)
    {
        const auto n = ::write (editorSocket, frame.data() + written, frame.size() - written);

        if (n <= 0)
            return false;

        written += (size_t) n;
    }

    return true;
}

// As the page posts it, or, given another address, as a document that is not the page would.
bool sendPageMessage (const std::string& text, const std::string& address = "juce://juce.backend/")
{
    return send (protocol::FrameWriter (protocol::Type::pageMessage).text (address).text (text).finish());
}

std::string nested (size_t depth)
{
    return std::string (depth, '[') + std::string (depth, ']');
}

std::string invoke (const std::string& function, int resultId)
{
    return R"({"eventId":"__juce__invoke","payload":{"name":")" + function + R"(","params":[],"resultId":)" + std::to_string (resultId) + "}}";
}

// Reads and forgets whatever the editor sends until it goes.
void drain()
{
    char buffer[65536];
    while (::read (editorSocket, buffer, sizeof (buffer)) > 0) {}
}

// Reads what the editor sends until a frame of the given type has come; false when the editor went first.
bool waitForFrame (protocol::Type type)
{
    protocol::FrameReader frames;
    char buffer[65536];

    for (;;)
    {
        const auto n = ::read (editorSocket, buffer, sizeof (buffer));

        if (n <= 0)
            return false;

        frames.append (buffer, (size_t) n);

        while (auto frame = frames.next())
            if (frame->type == type)
                return true;
    }
}
}

int main()
{
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    signal (SIGPIPE, SIG_IGN);

    const std::string mode = std::getenv ("YW_FAKE_HELPER") != nullptr ? std::getenv ("YW_FAKE_HELPER") : "";

    if (const auto* log = std::getenv ("YW_FAKE_HELPER_LOG"))
    {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch());
        std::ofstream (log, std::ios::app) << now.count() << "\n";
    }

    if (! takeView())
        return 1;

    if (mode == "deep-json")
    {
        // Deep nesting alone, inside a well-formed event, inside a call's arguments, as a result nobody waits
        // for, and text far longer than any message; then a call that must still be answered.
        const auto deep = nested (60000);
        sendPageMessage (deep);
        sendPageMessage (R"({"eventId":"chosen","payload":)" + deep + "}");
        sendPageMessage (R"({"eventId":"__juce__invoke","payload":{"name":"ping","params":)" + deep + R"(,"resultId":1}})");
        send (protocol::FrameWriter (protocol::Type::evaluationResult).i32 (4242).u8 (1).text (deep).finish());
        sendPageMessage (R"({"eventId":"chosen","payload":")" + std::string (2 * 1024 * 1024, 'x') + "\"}");
        sendPageMessage (invoke ("ping", 2));
        drain();
    }
    else if (mode == "messages-from-elsewhere")
    {
        // Calls and events from documents that are not the page, then one call from the page.
        for (const auto* address : { "http://127.0.0.1:9/", "", "juce://juce.backend.example/", "juce://other/",
                                     "data:text/html,x", "file:///etc/passwd", "about:blank" })
        {
            sendPageMessage (invoke ("ping", 1), address);
            sendPageMessage (R"({"eventId":"chosen","payload":1})", address);
        }

        sendPageMessage (invoke ("ping", 2));
        drain();
    }
    else if (mode == "call-then-exit")
    {
        // The editor is still answering these when the helper has gone, and its socket with it.
        for (int i = 0; i < 3000; ++i)
            sendPageMessage (invoke ("ping", i));
    }
    else if (mode == "flood-when-asked")
    {
        // Once the test has stopped the message thread and sent a script: as many small events as
        // YW_FAKE_HELPER_FLOOD says; then the view the editor opens next, which is left alone.
        const auto* count = std::getenv ("YW_FAKE_HELPER_FLOOD");

        if (count == nullptr || ! waitForFrame (protocol::Type::evaluate))
            return 1;

        for (int i = 0; i < std::atoi (count); ++i)
            if (! sendPageMessage (R"({"eventId":"chosen","payload":)" + std::to_string (i) + "}"))
                break;

        drain();

        if (takeView())
            drain();
    }
    else if (mode == "exit-at-once")
    {
        // A request whose answer is still on its way when the helper has gone keeps the editor flushing.
        send (protocol::FrameWriter (protocol::Type::resourceRequest).u32 (1).text ("/big").finish());
    }
    else if (mode == "ask-for-large-files" || mode == "call-and-never-read")
    {
        for (int i = 0; i < (mode == "call-and-never-read" ? 40000 : 400); ++i)
            if (! (mode == "call-and-never-read" ? sendPageMessage (invoke ("ping", i))
                                                 : send (protocol::FrameWriter (protocol::Type::resourceRequest).u32 ((std::uint32_t) i).text ("/big").finish())))
                break;

        // Stalled: reads nothing from here on.
        for (;;)
            pause();
    }

    return 0;
}
