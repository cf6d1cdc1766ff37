#pragma once

// The toolkit reads a packet in two steps: its XML parser (expat) builds a tree of every element,
// then its RDF reader walks that tree recursively, once per level. A packet nested tens of
// thousands of levels deep overflows the stack in the second step. No reading of the markup by us
// can tell how deep the parser will go (encodings, comments, processing instructions and the
// like each read differently), so the depth is counted where the parser itself reports elements.
//
// The toolkit calls expat through the dynamic linker, and every executable that links this layer
// defines XML_SetElementHandler, XML_SetUserData and XML_ParserFree itself (ParseDepthGuard.cpp);
// the toolkit's calls reach those, which hand on to expat's own. A parser whose handlers are set
// while a ParseDepthGuard lives on the same thread reports its elements through a counter first:
// an element beyond PacketLimits::kMaxNesting levels stops the parser and never reaches the
// toolkit, so its tree stays within the bound and the parse fails as bad XML. Parsers set up at
// any other time (fontconfig's, a test's own) pass through untouched.
//
// The class lives in the same file as those functions on purpose: XmpToolkit uses it, so the
// linker always takes the file out of the static library, and with it the functions.
class ParseDepthGuard {
public:
    // Marks the toolkit calls that follow on this thread as ones whose parsers are bounded
    // (nestable).
    ParseDepthGuard();
    ~ParseDepthGuard();
    ParseDepthGuard(const ParseDepthGuard&) = delete;
    ParseDepthGuard& operator=(const ParseDepthGuard&) = delete;

    // Parsers bounded since this guard began: none after a call that parsed something means the
    // toolkit's calls did not reach our functions, and the bound does not hold.
    long BoundParsers() const;
    // Whether one of them met an element beyond the bound and was stopped.
    bool Refused() const;

    // How many parsers this thread has bounded and stopped so far; tests compare two readings.
    struct Tally {
        long bound = 0;
        long refused = 0;
    };
    static Tally ThreadTally();

    // Whether the dynamic linker resolves the toolkit's XML_SetElementHandler to ours in this
    // process.
    static bool InEffect();

private:
    Tally before_;
};
