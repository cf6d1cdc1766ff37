#include "xmp/ParseDepthGuard.h"

#include <dlfcn.h>
#include <expat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "xmp/PacketLimits.h"

// Our definitions must be visible to the dynamic linker, whatever the default visibility of a build.
#define CAPTORIA_INTERPOSED extern "C" __attribute__((visibility("default")))

namespace {

// expat's own functions, found after ours in the lookup order.
struct Expat {
    decltype(&XML_SetElementHandler) setElementHandler;
    decltype(&XML_SetUserData) setUserData;
    decltype(&XML_ParserFree) parserFree;
    decltype(&XML_StopParser) stopParser;
};

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

const Expat& Real() {
    static const Expat expat{
        Next<decltype(&XML_SetElementHandler)>("XML_SetElementHandler"),
        Next<decltype(&XML_SetUserData)>("XML_SetUserData"),
        Next<decltype(&XML_ParserFree)>("XML_ParserFree"),
        Next<decltype(&XML_StopParser)>("XML_StopParser"),
    };
    return expat;
}

// A parser whose element events pass through the counter. The handlers receive the parser's user
// data, not the parser, so that is what finds the entry; it is kept here, as XML_SetUserData sets
// it, rather than read from a parser that another thread may be changing.
struct Bounded {
    XML_Parser parser;
    void* userData;
    XML_StartElementHandler start;
    XML_EndElementHandler end;
    int depth;
    bool stopped;
};

// A parser may be freed on another thread than the one that parsed with it (the toolkit keeps an
// object's parser until the object goes), so the list is shared and locked; it rarely holds more
// than one entry per thread at work.
std::mutex gMutex;
std::vector<Bounded> gBounded;

thread_local int tGuards = 0;
thread_local ParseDepthGuard::Tally tTally;

Bounded* ByParser(XML_Parser parser) {
    for (auto it = gBounded.rbegin(); it != gBounded.rend(); ++it)
        if (it->parser == parser) return &*it;
    return nullptr;
}

// The newest first: an entry's user data may be an address that a newer parser's reuses.
Bounded* ByUserData(void* userData) {
    for (auto it = gBounded.rbegin(); it != gBounded.rend(); ++it)
        if (it->userData == userData) return &*it;
    return nullptr;
}

void XMLCALL StartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    XML_StartElementHandler start = nullptr;
    XML_Parser stop = nullptr;
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        Bounded* entry = ByUserData(userData);
        if (!entry || entry->stopped) return;
        if (++entry->depth > PacketLimits::kMaxNesting) {
            entry->stopped = true;
            stop = entry->parser;
        } else {
            start = entry->start;
        }
    }
    if (stop) {
        // Not resumable: XML_Parse answers with an error, which the toolkit reports as bad XML.
        ++tTally.refused;
        Real().stopParser(stop, XML_FALSE);
        return;
    }
    // The toolkit's handler may throw; nothing of ours is held while it runs.
    if (start) start(userData, name, attributes);
}

void XMLCALL EndElement(void* userData, const XML_Char* name) {
    XML_EndElementHandler end = nullptr;
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        Bounded* entry = ByUserData(userData);
        // After a stop, expat may still end the element it stopped at; the toolkit never saw it.
        if (!entry || entry->stopped) return;
        --entry->depth;
        end = entry->end;
    }
    if (end) end(userData, name);
}

}  // namespace

CAPTORIA_INTERPOSED void XMLCALL XML_SetElementHandler(XML_Parser parser, XML_StartElementHandler start,
                                                       XML_EndElementHandler end) {
    const auto forward = Real().setElementHandler;
    if (!forward) return;
    bool bound = false;
    if (parser) {
        const std::lock_guard<std::mutex> lock(gMutex);
        if (Bounded* entry = ByParser(parser)) {
            entry->start = start;
            entry->end = end;
            bound = true;
        } else if (tGuards > 0) {
            gBounded.push_back(Bounded{parser, XML_GetUserData(parser), start, end, 0, false});
            ++tTally.bound;
            bound = true;
        }
    }
    if (bound)
        forward(parser, StartElement, EndElement);
    else
        forward(parser, start, end);
}

CAPTORIA_INTERPOSED void XMLCALL XML_SetUserData(XML_Parser parser, void* userData) {
    if (const auto forward = Real().setUserData) forward(parser, userData);
    const std::lock_guard<std::mutex> lock(gMutex);
    if (Bounded* entry = ByParser(parser)) entry->userData = userData;
}

CAPTORIA_INTERPOSED void XMLCALL XML_ParserFree(XML_Parser parser) {
    {
        // Forgotten before it goes, so that no lookup ever meets a freed parser.
        const std::lock_guard<std::mutex> lock(gMutex);
        gBounded.erase(std::remove_if(gBounded.begin(), gBounded.end(),
                                      [parser](const Bounded& entry) { return entry.parser == parser; }),
                       gBounded.end());
    }
    if (const auto forward = Real().parserFree) forward(parser);
}

ParseDepthGuard::ParseDepthGuard() : before_(tTally) {
    ++tGuards;
}

ParseDepthGuard::~ParseDepthGuard() {
    --tGuards;
}

long ParseDepthGuard::BoundParsers() const {
    return tTally.bound - before_.bound;
}

bool ParseDepthGuard::Refused() const {
    return tTally.refused > before_.refused;
}

ParseDepthGuard::Tally ParseDepthGuard::ThreadTally() {
    return tTally;
}

bool ParseDepthGuard::InEffect() {
    void (*ours)(XML_Parser, XML_StartElementHandler, XML_EndElementHandler) = &XML_SetElementHandler;
    return ::dlsym(RTLD_DEFAULT, "XML_SetElementHandler") == reinterpret_cast<void*>(ours);
}
