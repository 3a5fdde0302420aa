#pragma once

// How an editor's view reaches the helper: the editor's end of a new socket pair travels over the helper's
// control socket (SCM_RIGHTS), with the view's background colour as the message's bytes. Plain C++, shared by
// the editor, the helper and the tests' stand-in helper.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstring>
#include <string>

namespace yw::web::viewHandOver
{
// True when the whole message went.
inline bool send (int controlSocket, int viewSocket, const std::string& text)
{
    iovec data { const_cast<char*> (text.data()), text.size() };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))] {};
    msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    auto* rights = CMSG_FIRSTHDR (&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN (sizeof (int));
    std::memcpy (CMSG_DATA (rights), &viewSocket, sizeof (int));

    return ::sendmsg (controlSocket, &message, MSG_NOSIGNAL) == (ssize_t) text.size();
}

struct Received
{
    ssize_t bytes;    // what recvmsg returned: 0 when the other end closed, -1 with errno on an error
    int socket = -1;  // the view's socket, -1 when the message carried none
    std::string text;
};

inline Received receive (int controlSocket, int flags)
{
    char text[64];
    iovec data { text, sizeof (text) };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))];
    msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    Received result { ::recvmsg (controlSocket, &message, flags), -1, {} };

    if (result.bytes <= 0)
        return result;

    result.text.assign (text, (size_t) result.bytes);
    auto* rights = CMSG_FIRSTHDR (&message);

    if (rights != nullptr && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS
        && rights->cmsg_len == CMSG_LEN (sizeof (int)))
        std::memcpy (&result.socket, CMSG_DATA (rights), sizeof (int));

    return result;
}
}
