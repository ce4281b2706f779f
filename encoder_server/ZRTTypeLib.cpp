// The readable dump of the type library, written in the build tree at build time
// (ZRTLiveCtrl.tlb.txt) by the program zrtlive_typelib: the library in the
// interface definition language's layout, each interface and event interface
// headed by its number of functions, so that a reviewer sees at a glance what the
// server offers and a test can count it.
#include "encoder_server/ZRTLiveCtrl.h"

#include <initializer_list>
#include <string>

namespace {

// Answers GuidToString's text without its first and last character; that shorter text is what goes
// between the parentheses of uuid(...).
std::string Uuid(const GUID& guid) {
    const std::string text = GuidToString(guid);
    return text.substr(1, text.size() - 2);
}

// The definition language's name of a parameter type.
std::string TypeName(std::string type, bool pointer) {
    // Only LONG and FLOAT are renamed to the definition language's lower-case names; any other
    // type text passes unchanged. A pointer appends "*", so an out parameter of LONG becomes
    // "long*".
    if (type == "LONG")
        type = "long";
    else if (type == "FLOAT")
        type = "float";
    return pointer ? type + "*" : type;
}

// For example, Param("[in]", "LONG", false, "index") gives "[in] long index".
std::string Param(const char* direction, const char* type, bool pointer, const char* name) {
    return std::string(direction) + " " + TypeName(type, pointer) + " " + name;
}

// Collects one interface or dispinterface while the definition file is expanded. The header is
// built when the block opens, member lines build up in body, and count numbers them. The count is
// only known at the end, so the block is written out whole then.
struct Block {
    std::string header;
    std::string body;
    int count = 0;

    void Member(int dispid, const char* kind, const char* result, const char* name,
                std::initializer_list<std::string> params) {
        // An empty kind leaves only the id, as in "[id(3)] HRESULT Start(...)". A kind such as
        // "propget" is added after a comma, as in "[id(3), propget] HRESULT Name(...)".
        body += "        [id(" + std::to_string(dispid) + ")" + (kind[0] != '\0' ? std::string(", ") + kind : "") +
                "] " + result + " " + name + "(";
        // The separator starts empty so the first parameter gets no leading comma; an empty list
        // gives "Name();".
        const char* separator = "";
        for (const std::string& p : params) {
            body += separator + p;
            separator = ", ";
        }
        body += ");\n";
        ++count;
    }
};

// Builds the bracketed attribute block: uuid, then the attributes line only when attributes is not
// empty, then the helpstring.
std::string Attributes(const char* uuid, const char* attributes, const char* help) {
    std::string out = "    [\n        uuid(" + std::string(uuid) + ")";
    if (attributes[0] != '\0')
        out += ",\n        " + std::string(attributes);
    return out + ",\n        helpstring(\"" + help + "\")\n    ]\n";
}

}  // namespace

// The definition file is included once with the macros below, so its entries append text to out in
// the order it lists them. The counters tally each kind for the closing summary line.
std::string ZRTTypeLibraryText() {
    std::string out;
    // The library's closing line is known at ZRT_LIBRARY but must come after every entry, so it is
    // held here until the end.
    std::string libraryEnd;
    Block block;
    int enumerations = 0, interfaces = 0, dispinterfaces = 0, coclasses = 0;

// The # operator turns the macro arguments into text, so ZIN(LONG, index) becomes Param("[in]",
// "LONG", false, "index"). The out, in-out and retval forms pass pointer true.
#define ZIN(type, name) Param("[in]", #type, false, #name)
#define ZOUT(type, name) Param("[out]", #type, true, #name)
#define ZINOUT(type, name) Param("[in, out]", #type, true, #name)
#define ZRET(type, name) Param("[out, retval]", #type, true, #name)

// help is pasted next to string literals, so it must itself be a string literal. major and minor
// are turned into text, giving for example "version(1.0)".
#define ZRT_LIBRARY(name, major, minor, help, ...)                                                          \
    out += "[\n    uuid(" + Uuid(MakeGuid(__VA_ARGS__)) + "),\n    version(" #major "." #minor             \
           "),\n    helpstring(\"" help "\")\n]\nlibrary " #name " {\n    importlib(\"stdole2.tlb\");\n\n"; \
    libraryEnd = "};  // library " #name "\n";

#define ZRT_ENUM(name, help)                                                   \
    ++enumerations;                                                            \
    out += "    [helpstring(\"" help "\")]\n    typedef enum " #name " {\n";
#define ZRT_VALUE(enumName, name, value) out += "        " #name " = " #value ",\n";
// Every ZRT_VALUE line ends with ",\n". Erasing the one character at size minus 2 drops the last
// comma and keeps the newline.
#define ZRT_END_ENUM(name)                     \
    out.erase(out.size() - 2, 1); /* the last comma */ \
    out += "    } " #name ";\n\n";

// Each interface replaces block with a fresh one, so its count starts at 0. The header ends at the
// opening brace, because the function count is added to that line only at ZRT_END_INTERFACE.
#define ZRT_INTERFACE(name, base, attributes, help, ...)                                                \
    ++interfaces;                                                                                       \
    block = Block{Attributes(Uuid(IID_##name).c_str(), attributes, help) + "    interface " #name " : " \
                      #base " {",                                                                       \
                  "", 0};
// Property getters, property setters and methods all return HRESULT, while dispinterface events
// return void.
#define ZRT_PROPGET(iface, dispid, name, ...) block.Member(dispid, "propget", "HRESULT", #name, {__VA_ARGS__});
#define ZRT_PROPPUT(iface, dispid, name, ...) block.Member(dispid, "propput", "HRESULT", #name, {__VA_ARGS__});
#define ZRT_METHOD(iface, dispid, name, ...) block.Member(dispid, "", "HRESULT", #name, {__VA_ARGS__});
#define ZRT_END_INTERFACE(name) \
    out += block.header + "  // " + std::to_string(block.count) + " functions\n" + block.body + "    };\n\n";

#define ZRT_DISPINTERFACE(name, attributes, help, ...)                                                    \
    ++dispinterfaces;                                                                                     \
    block = Block{Attributes(Uuid(DIID_##name).c_str(), attributes, help) + "    dispinterface " #name " {", \
                  "", 0};
#define ZRT_EVENT(iface, dispid, name, ...) block.Member(dispid, "", "void", #name, {__VA_ARGS__});
#define ZRT_END_DISPINTERFACE(name) \
    out += block.header + "  // " + std::to_string(block.count) + " methods\n" + block.body + "    };\n\n";

// Only the attribute text "noncreatable" reaches the coclass attribute block; any other attribute
// text given here is left out.
#define ZRT_COCLASS(name, attributes, help, ...)                                                      \
    ++coclasses;                                                                                      \
    out += Attributes(Uuid(CLSID_##name).c_str(), std::string(attributes) == "noncreatable" ? attributes : "", \
                      help) +                                                                         \
           "    coclass " #name " {\n";
// Non-empty attributes are bracketed. Any attribute text containing "source" makes the entry a
// dispinterface, otherwise it is an interface. For example, "default, source" with X gives
// "[default, source] dispinterface X;".
#define ZRT_IMPLEMENTS(coclass, iface, attributes)                                                  \
    out += std::string("        ") + (attributes[0] != '\0' ? "[" + std::string(attributes) + "] " : "") + \
           (std::string(attributes).find("source") != std::string::npos ? "dispinterface " : "interface ") + \
           #iface ";\n";
#define ZRT_END_COCLASS(name) out += "    };\n\n";

#include "encoder_server/ZRTLiveCtrl.def"

    // The summary line follows the library's closing line and reports the four counters, so a test
    // can count the entries.
    out += libraryEnd;
    out += "// " + std::to_string(enumerations) + " enumerations, " + std::to_string(interfaces) + " interfaces, " +
           std::to_string(dispinterfaces) + " dispatch interfaces, " + std::to_string(coclasses) + " classes\n";
    return out;
}
