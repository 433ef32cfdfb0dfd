// The one place that writes a file or folder name into the batch file. The
// command interpreter reads a batch line in its own way: it takes "%" as the
// start of a variable, splits commands at & | < > and gives ^ ( ) their own
// meaning outside double quotes, and reads the bytes in the console's (OEM)
// code page, not in the ANSI one that Kiln's names are in. A name is written
// so that the interpreter reads exactly that name; a name that needs none of
// this comes out unchanged.
//
// "!" is written as it is: Kiln starts the interpreter without delayed
// expansion, and with it off "!" is an ordinary character. No form of "!"
// reads the same with delayed expansion on and off, so a template that turns
// it on before the settings lines takes the names as such a template would.
#include "steps.h"
#include "text.h"

namespace {

bool isAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isSplitCharacter(char c)
{
    switch (c) {
    case '&': case '|': case '<': case '>': case '^': case '(': case ')':
        return true;
    default:
        return false;
    }
}

// The text in the OEM code page, or nullopt when the code page lacks a letter.
std::optional<std::string> oemForm(Host& host, const std::string& text)
{
    if (isAscii(text)) return text;
    return host.oemText(text);
}

std::string lastComponent(std::string path)
{
    while (!path.empty() && path.back() == '\\') path.pop_back();
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path in the OEM code page. A component with a letter that the code page
// lacks is replaced by its 8.3 short form, which Windows makes from letters
// every code page has; when there is none, the component stays as it is.
std::string oemPath(Host& host, const std::string& path)
{
    if (std::optional<std::string> whole = oemForm(host, path)) return *whole;
    std::string result;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('\\', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string component = path.substr(start, end - start);
        std::optional<std::string> written = oemForm(host, component);
        if (!written) {
            std::string shortPath = host.shortPath(path.substr(0, end));
            if (!shortPath.empty()) written = oemForm(host, lastComponent(shortPath));
            if (written && written->empty()) written.reset();
        }
        result += written ? *written : component;
        if (slash == std::string::npos) return result;
        result += '\\';
        start = slash + 1;
    }
}

}  // namespace

std::string batchEscaped(const std::string& text, BatchQuoting where)
{
    bool inQuotes = where == BatchQuoting::insideQuotes;
    std::string escaped;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '%') {
            escaped += '%';  // "%%" reads as one "%"
        } else if (!inQuotes && isSplitCharacter(c)) {
            escaped += '^';
        }
        escaped += c;
    }
    return escaped;
}

BatchQuoting batchQuotingAt(const std::string& text, int position)
{
    std::size_t end = position > 1 ? static_cast<std::size_t>(position - 1) : 0;  // the characters before it
    std::size_t newline = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    bool inQuotes = false;
    for (std::size_t i = newline == std::string::npos ? 0 : newline + 1; i < end; ++i) {
        if (text[i] == '"') {
            inQuotes = !inQuotes;
        } else if (text[i] == '^' && !inQuotes) {
            ++i;  // the next character is taken as it is
        }
    }
    return inQuotes ? BatchQuoting::insideQuotes : BatchQuoting::outsideQuotes;
}

std::string batchPath(Host& host, const std::string& path, BatchQuoting where)
{
    return batchEscaped(oemPath(host, path), where);
}

std::string batchBody(BuildState& state, Host& host, const std::string& body, BatchQuoting where)
{
    std::optional<std::string> written = oemForm(host, body);
    if (!written) {
        // the source's 8.3 alias, through which it is opened, without its extension
        std::string alias = lastComponent(state.sourceShortPath);
        std::size_t dot = alias.rfind('.');
        if (dot != std::string::npos) alias.erase(dot);
        written = oemForm(host, alias);
        if (written && written->empty()) written.reset();
    }
    return batchEscaped(written ? *written : body, where);
}
