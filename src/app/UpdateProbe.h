#pragma once

#include <functional>

class QUrl;

// The network part of the update check: one HTTP request, answered by the status of the page it ends
// at. It lives in a module of its own (UpdateProbeModule.cpp, built as captoria-update.so), which the
// check loads when it first starts, so that the window comes up without Qt Network, the proxy query
// and the TLS library in the process. The program and the module are built together; this class is
// the whole of what they share.
class UpdateProbe {
public:
    virtual ~UpdateProbe() = default;

    // Sends the request for `address` and returns at once. `answered` is called once, from the event
    // loop of the calling thread, with the status of the page the request ends at (a redirect that
    // is followed is no answer of its own), or with 0 when nothing answered: no network, a refused
    // connection, a failed handshake, a redirect that was not followed. Only the status is waited
    // for; the page itself is never downloaded.
    virtual void Send(const QUrl& address, std::function<void(int status)> answered) = 0;

    // Drops the request under way, if any, without a call to `answered`. Safe from within `answered`.
    virtual void Drop() = 0;
};

// The one function the module exports, under this name: a new probe, owned by the caller, used on
// the calling thread only.
using CreateUpdateProbeFunction = UpdateProbe* (*)();
inline constexpr char kCreateUpdateProbeSymbol[] = "CaptoriaCreateUpdateProbe";
