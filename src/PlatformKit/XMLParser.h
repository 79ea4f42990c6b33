// The event-driven XML reader: it walks a document once and tells a delegate about each element
// start, run of character data, CDATA section and element end as they come. Names reach the
// delegate exactly as written, prefix included ("sparkle:version"), since namespaces are not
// processed. No external entity, general or parameter, is ever resolved, so a document cannot make
// the reader open a file or an address; entity expansion is bounded, so nested entities stop the
// document with an error instead of filling memory. Documents may be in UTF-8, UTF-16 or any
// single-byte encoding; the delegate always gets UTF-8.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kiv::platform {

class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    virtual void didStartElement(const std::string& name, const std::map<std::string, std::string>& attributes);
    // Character data may arrive in several pieces; white space is included.
    virtual void foundCharacters(std::string_view text);
    virtual void didEndElement(const std::string& name);
    // The whole text of one CDATA section. It is never passed to foundCharacters, so a delegate
    // that does not answer this call does not see it.
    virtual void foundCDATA(std::string_view text);
};

class XMLParser {
public:
    XMLParser() = delete;
    // Reads the document to its end or to its first error; what the delegate was told before an
    // error stands. True when the document was read whole and well-formed. An exception thrown by
    // the delegate stops the reading and is passed on.
    static bool parse(std::string_view document, XMLParserDelegate& delegate);
};

}  // namespace kiv::platform
