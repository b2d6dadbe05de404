// Reading a verb's command line by its table through getopt_long, and the usage made from it.
#include "kit/options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#ifndef SUBWAY_DATA_ROOT
#error "SUBWAY_DATA_ROOT must be the build's data root, ending in /"
#endif

namespace {

constexpr int HELP = 'h';
constexpr int FIRST_LONG = 256;  // getopt_long's code for options[i] is FIRST_LONG + i
constexpr int OPERAND = 1;       // what optstring's leading '-' makes of an operand

std::string option_label(const verb_option &o)
{
    return std::string("--") + o.name + (o.kind == value_kind::flag ? "" : std::string(" ") + o.value);
}

// The option as written on the command line, without a value joined to it by '='.
std::string as_written(const char *arg)
{
    std::string text = arg ? arg : "";
    std::size_t equals = text.find('=');
    return text.rfind("--", 0) == 0 && equals != std::string::npos ? text.substr(0, equals) : text;
}

// "the device root" for --device-root: the name the messages give an option's value.
std::string value_noun(const verb_option &o)
{
    std::string noun = o.name;
    for (char &c : noun)
        if (c == '-')
            c = ' ';
    return "the " + noun;
}

bool take_value(const verb_spec &verb, const verb_option &o, const char *text, std::string *value)
{
    std::string v = text;
    if (v.empty() && o.kind != value_kind::data_root) {
        usage_error(verb, "--" + std::string(o.name) + " needs a value that is not empty");
        return false;
    }
    if (o.kind == value_kind::data_root) {
        std::string why;
        if (!data_root_form(v, value, &why)) {
            usage_error(verb, "--" + std::string(o.name) + " '" + v + "': " + value_noun(o) +
                                  " " + why);
            return false;
        }
        return true;
    }
    *value = v;
    return true;
}

}  // namespace

const std::string &verb_args::value(const char *option) const
{
    for (std::size_t i = 0; i < verb->options.size(); i++)
        if (!std::strcmp(verb->options[i].name, option))
            return values[i];
    static const std::string none;
    return none;
}

bool verb_args::was_given(const char *option) const
{
    for (std::size_t i = 0; i < verb->options.size(); i++)
        if (!std::strcmp(verb->options[i].name, option))
            return given[i];
    return false;
}

bool read_verb_args(const verb_spec &verb, int argc, char **argv, verb_args *out, int *status)
{
    out->verb = &verb;
    out->operands.clear();
    out->values.clear();
    out->given.clear();
    std::vector<option> table;
    for (std::size_t i = 0; i < verb.options.size(); i++) {
        const verb_option &o = verb.options[i];
        table.push_back({o.name, o.kind == value_kind::flag ? no_argument : required_argument,
                         nullptr, FIRST_LONG + static_cast<int>(i)});
        out->values.push_back(o.fallback ? o.fallback : "");
        out->given.push_back(false);
    }
    table.push_back({"help", no_argument, nullptr, HELP});
    table.push_back({nullptr, 0, nullptr, 0});

    *status = 2;
    // '-': operands come back in order whatever POSIXLY_CORRECT says; ':': a missing value is
    // told apart from an unknown option. The messages are the kit's own.
    opterr = 0;
    optind = 0;
    for (;;) {
        int code = getopt_long(argc, argv, "-:h", table.data(), nullptr);
        if (code == -1)
            break;
        if (code == OPERAND) {
            out->operands.push_back(optarg);
        } else if (code == HELP) {
            print_verb_help(verb, stdout);
            *status = 0;
            return false;
        } else if (code >= FIRST_LONG) {
            const verb_option &o = verb.options[static_cast<std::size_t>(code - FIRST_LONG)];
            out->given[static_cast<std::size_t>(code - FIRST_LONG)] = true;
            if (o.kind == value_kind::flag)
                out->values[static_cast<std::size_t>(code - FIRST_LONG)] = "1";
            else if (!take_value(verb, o, optarg, &out->values[static_cast<std::size_t>(code - FIRST_LONG)]))
                return false;
        } else if (code == ':') {
            usage_error(verb, as_written(argv[optind - 1]) + " needs a value");
            return false;
        } else {
            // an unknown long option leaves optopt 0; an unknown letter is optopt itself
            std::string text = as_written(argv[optind - 1]);
            if (optopt == HELP && text == "--help")
                usage_error(verb, "--help takes no value");
            else if (optopt >= FIRST_LONG)
                usage_error(verb, text + " takes no value");
            else if (optopt > 0 && optopt < FIRST_LONG)
                usage_error(verb, "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
            else
                usage_error(verb, "unknown option '" + text + "'");
            return false;
        }
    }
    for (int i = optind; i < argc; i++)
        out->operands.push_back(argv[i]);

    int given = static_cast<int>(out->operands.size());
    if (given < verb.operand_count) {
        usage_error(verb, given == 0 ? std::string("no arguments") : "too few arguments");
        return false;
    }
    int most = verb.operand_count + verb.optional_operands;
    if (given > most) {
        usage_error(verb, "one argument too many: '" + out->operands[static_cast<std::size_t>(most)] + "'");
        return false;
    }
    for (const std::string &operand : out->operands)
        if (operand.empty()) {
            usage_error(verb, "an empty argument names no file or folder");
            return false;
        }
    *status = 0;
    return true;
}

std::string verb_usage(const verb_spec &verb)
{
    std::string usage = std::string("subway-data ") + verb.name;
    for (const verb_option &o : verb.options)
        usage += " [" + option_label(o) + "]";
    return usage + " " + verb.operands;
}

void print_verb_help(const verb_spec &verb, std::FILE *out)
{
    std::size_t width = std::strlen("-h, --help");
    for (const verb_option &o : verb.options)
        width = std::max(width, option_label(o).size());
    auto item = [&](const std::string &label, std::string help) {
        std::string pad(width + 2 - label.size(), ' ');
        std::string indent(width + 4, ' ');
        for (std::size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1))
            help.insert(nl + 1, indent);
        std::fprintf(out, "  %s%s%s\n", label.c_str(), pad.c_str(), help.c_str());
    };
    std::fprintf(out, "usage: %s\n\n%s\n", verb_usage(verb).c_str(), verb.about);
    for (const verb_option &o : verb.options)
        item(option_label(o), o.fallback ? std::string(o.help) + "\n(default " + o.fallback + ")"
                                         : std::string(o.help));
    item("-h, --help", "print this help");
    item("--", "end the options: what follows is arguments");
    std::fprintf(out, "\n%s", verb.status);
}

int usage_error(const verb_spec &verb, const std::string &message)
{
    std::fprintf(stderr, "subway-data %s: %s\nusage: %s\n", verb.name, message.c_str(),
                 verb_usage(verb).c_str());
    return 2;
}

bool data_root_form(const std::string &text, std::string *root, std::string *why)
{
    if (text.empty()) {
        *why = "is empty: give an absolute folder, or ./ for the folder the viewer is started in";
        return false;
    }
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) {
            *why = "may hold only printable ASCII without blanks";
            return false;
        }
    if (text == "." || text == "./") {
        *root = "./";
        return true;
    }
    if (text[0] != '/') {
        *why = "must be an absolute folder, such as " SUBWAY_DATA_ROOT ", or ./ for the folder "
               "the viewer is started in";
        return false;
    }
    *root = text.back() == '/' ? text : text + "/";
    return true;
}

bool decimal_value(const std::string &text, double max, double *value, std::string *why)
{
    std::size_t digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits++;
        else if (c == '.')
            points++;
        else
            digits = points = text.size() + 1;  // not a decimal number
    }
    if (digits == 0 || points > 1 || digits + points != text.size()) {
        *why = "is not a decimal number";
        return false;
    }
    // Only digits and one point are left, so strtod reads it all; a number past a double's
    // range comes back as HUGE_VAL, one below it as 0, and both are told by the bounds.
    double v = std::strtod(text.c_str(), nullptr);
    if (!(v > 0)) {
        *why = "must be above 0";
        return false;
    }
    if (!(v <= max)) {
        char bound[32];
        std::snprintf(bound, sizeof bound, "%.15g", max);
        *why = std::string("must be at most ") + bound;
        return false;
    }
    *value = v;
    return true;
}
