// The one finding printer: file order, one line per finding, outside bytes shown safely.
#include "kit/device/finding.h"

#include <algorithm>
#include <map>

#include "kit/base/config.h"
#include "kit/base/text.h"

std::string shown_safely(const std::string &bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    auto escaped = [&](unsigned char b) {
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\n' || b == '\r' || b == '\t') {
            out += b == '\n' ? "\\n" : b == '\r' ? "\\r" : "\\t";
            i++;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            escaped(b);
            i++;
            continue;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
            i++;
            continue;
        }
        unsigned long code = 0;
        std::size_t n = utf8_decode(bytes, i, &code);
        if (n == 0) {
            escaped(b);
            i++;
            continue;
        }
        // C1 controls start escape sequences on some terminals as ESC does
        if (code >= 0x80 && code <= 0x9F) {
            for (std::size_t k = 0; k < n; k++)
                escaped(static_cast<unsigned char>(bytes[i + k]));
        } else {
            out.append(bytes, i, n);
        }
        i += n;
    }
    return out;
}

namespace {

const char *level_name(level l)
{
    return l == level::error ? "error" : l == level::warning ? "warning" : "note";
}

std::string place_text(const std::string &path, int line, int column)
{
    std::string out = shown_safely(path);
    if (line > 0) {
        out += ":" + std::to_string(line);
        if (column > 0)
            out += ":" + std::to_string(column);
    }
    return out;
}

}  // namespace

std::string finding_line(const finding &f)
{
    std::string out = place_text(f.path, f.line, f.column) + ": " + level_name(f.severity) +
                      ": " + shown_safely(f.message);
    for (const place &p : f.related)
        out += " (see " + place_text(p.path, p.line, p.column) + ")";
    return out;
}

std::vector<finding> in_file_order(std::vector<finding> findings,
                                   const std::vector<std::string> &files)
{
    std::map<std::string, std::size_t> first;  // path -> its rank
    for (const std::string &f : files)
        first.emplace(f, first.size());
    for (const finding &f : findings)
        first.emplace(f.path, first.size());
    std::stable_sort(findings.begin(), findings.end(), [&](const finding &a, const finding &b) {
        std::size_t fa = first[a.path], fb = first[b.path];
        if (fa != fb)
            return fa < fb;
        if (a.line != b.line)
            return a.line < b.line;
        return a.column < b.column;
    });
    return findings;
}

finding_counts count_findings(const std::vector<finding> &findings)
{
    finding_counts c;
    for (const finding &f : findings)
        (f.severity == level::error ? c.errors : f.severity == level::warning ? c.warnings : c.notes)++;
    return c;
}

finding_counts print_findings(const std::vector<finding> &findings, std::FILE *out,
                              const std::vector<std::string> &files)
{
    for (const finding &f : in_file_order(findings, files))
        std::fprintf(out, "%s\n", finding_line(f).c_str());
    return count_findings(findings);
}

std::string counts_text(const finding_counts &c)
{
    auto count = [](int n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(c.errors, "error", "errors") + ", " + count(c.warnings, "warning", "warnings") +
           ", " + count(c.notes, "note", "notes");
}

bool has_error(const std::vector<finding> &findings)
{
    for (const finding &f : findings)
        if (f.severity == level::error)
            return true;
    return false;
}

bool add_error(std::vector<finding> &errors, int line, const std::string &message,
               int column)
{
    if (errors.size() >= SOURCE_ERRORS)
        return false;
    finding e;
    e.line = line;
    e.message = message;
    e.column = column;
    errors.push_back(e);
    if (errors.size() == SOURCE_ERRORS) {
        e.message = "too many faults; the rest of the file is not looked at";
        e.column = 0;
        errors.push_back(e);
    }
    return errors.size() < SOURCE_ERRORS;
}
