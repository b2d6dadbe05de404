// The kit's command lines: each verb's options and operands in one table, read by getopt_long.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What an option's value must be; every kind refuses an empty value.
enum class value_kind {
    text,       // checked by the verb itself
    path,       // a file or folder
    data_root,  // the folder the catalogue's prefixes start with (data_root_form)
    flag,       // takes no value: "1" when given
};

struct verb_option {
    const char *name;      // without the leading "--"
    const char *value;     // the value's name in the usage, as in "--font FONT"; none for a flag
    value_kind kind;
    const char *fallback;  // the value when the option is not given; nullptr for ""
    const char *help;      // for --help; a '\n' starts a line under the first
};

struct verb_args;

struct verb_spec {
    const char *name;
    int (*run)(const verb_args &args);
    const char *operands;  // as the usage shows them, such as "SOURCE DEST" or "ROOT [MAP]"
    int operand_count;     // at least this many, none of them empty
    const char *what;      // one line for the kit's own usage
    const char *about;     // the help between the usage line and the options
    const char *status;    // the help's last paragraph: what the exit status says
    std::vector<verb_option> options;
    int optional_operands = 0;  // how many more may follow
};

// A verb's command line as its table reads it.
struct verb_args {
    const verb_spec *verb = nullptr;
    std::vector<std::string> operands;
    std::vector<std::string> values;  // one per option of the table, its fallback when not given
    std::vector<bool> given;          // one per option: whether the command line names it

    const std::string &value(const char *option) const;  // an option of the table, by name
    bool was_given(const char *option) const;
};

// Reads argv[1..argc) by the verb's table ("--" ends the options; options may come anywhere
// before it). True when the verb is to run; else *status is what to leave with: 0 after the
// help on standard output, 2 after a usage error on standard error.
bool read_verb_args(const verb_spec &verb, int argc, char **argv, verb_args *out, int *status);

// "subway-data check [--device-root DIR] [--budget MIB] ROOT"
std::string verb_usage(const verb_spec &verb);

void print_verb_help(const verb_spec &verb, std::FILE *out);

// The verb's name and the message, then its usage, on standard error; returns 2.
int usage_error(const verb_spec &verb, const std::string &message);

// A data root as given on a command line, in the form the catalogue writes it: an absolute
// folder (such as "/mnt/sd/", the final '/' added when left out) or "./" (also written ".") for a
// viewer started in the data folder itself. Printable ASCII without blanks, as a catalogue line
// separates its prefix by blanks. False with *why for anything else, the empty text included.
bool data_root_form(const std::string &text, std::string *root, std::string *why);

// A number as a maker writes one on a command line: decimal digits with at most one point
// ("32", "2.5", ".5"), no sign, exponent, hex or blank, above 0 and at most max. False with
// *why ("is not a decimal number", "must be above 0", "must be at most 1048576") for anything
// else, however many digits it has.
bool decimal_value(const std::string &text, double max, double *value, std::string *why);
