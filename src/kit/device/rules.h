// The rules every device folder the kit makes obeys, whichever verb makes it: names and text
// the viewer can read. The catalogue's prefix root is data_root_form's (kit/options.h), checked
// as the command line is read.
#pragma once

#include <string>
#include <vector>

#include "kit/base/text.h"
#include "kit/device/finding.h"
#include "kit/device/model.h"

// The EUC-KR form of UTF-8 text for the viewer's files; false with *fault when it holds a
// control character (NUL among them) or a character without an EUC-KR form.
bool device_text(const std::string &utf8, std::string *euckr, euckr_fault *fault);

// Every fault device_text finds in utf8 (it tells only the first): the control character, or
// each character without an EUC-KR form; empty when there is none.
std::vector<euckr_fault> device_text_faults(const std::string &utf8);

// A fault of text as a message about what: "map name "똠": character 1, ...", or for a
// control character, which is not shown, "map name has a control character (U+0009): ...".
std::string text_fault_message(const std::string &what, const std::string &utf8,
                               const euckr_fault &fault);

// Why file may not name a page of a map's folder (empty when it may): a plain name without
// blanks, folders or control characters, not beginning with '.', and not, in any case, one
// of the names the device folder uses for its own files.
std::string page_name_fault(const std::string &file);

// The form two page names are compared in: the device's FAT file system takes names that
// differ only in the case of ASCII letters for one.
std::string name_key(const std::string &disk_name);

// Why name may not be a map's folder on the device (empty when it may): letters a-z and A-Z,
// digits, '_', '-' and '.', not beginning with '.' or '-', and not, in any case, a name of the
// device folder's own files. The message names the first character not allowed.
std::string folder_name_fault(const std::string &name);

// The findings for what goes into the device folder, the same whichever verb filled the
// model, each told at the model's origins: folder names (two differing only in case are one
// folder on the device's FAT card), the lengths the viewer keeps, its capacities, and each
// station inside its map's picture.
std::vector<finding> device_rules(const device_folder &folder);
