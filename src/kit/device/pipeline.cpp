// The pipeline every writing verb shares: the front end has filled the model; from here on
// one rule pass, one writer, one check and one printer. feed's sources go through the same writer.
#include "kit/device/pipeline.h"

#include <cstdio>
#include <exception>
#include <map>
#include <optional>

#include "base/config.h"
#include "kit/base/config.h"
#include "kit/check.h"
#include "kit/device/rules.h"
#include "kit/device/writer.h"

namespace fs = std::filesystem;

namespace {

// Where each file of the folder came from, line by line where it has lines.
struct file_origin {
    std::string file;
    std::vector<int> lines;             // per line of the folder's file; empty: the file whole
};
using origin_table = std::map<std::string, file_origin>;

origin_table origins_of(const device_folder &model)
{
    origin_table t;
    file_origin &catalogue = t[model.catalogue_file];
    catalogue.file = model.catalogue_from.file;
    fs::path subway = fs::path(model.catalogue_file).parent_path();
    for (const device_map &m : model.maps) {
        catalogue.lines.push_back(m.from.line);
        std::string folder = (subway / m.folder).generic_string() + "/";
        t[folder + map_picture_name] = {m.picture_from.file, {}};
        // a thumbnail the kit makes is the map row's doing
        if (m.thumb)
            t[folder + thumb_name] = {m.thumb_from.file, {}};
        else
            t[folder + thumb_name] = {m.from.file, {m.from.line}};
        file_origin &list = t[folder + station_list_name];
        list.file = m.table_from.file;
        for (const device_station &s : m.stations)
            list.lines.push_back(s.from.line);
        for (const device_page &p : m.pages)
            t[folder + p.disk_name] = {p.from, p.lines};
    }
    for (const device_picture &p : model.page_pictures)
        if (!p.from.file.empty())
            t[p.file] = {p.from.file, {}};
    if (!model.font_from.file.empty())
        t[model.font_file] = {model.font_from.file, {}};
    return t;
}

int source_line(const file_origin &from, int line)
{
    if (from.lines.size() == 1)
        return from.lines[0];           // the whole file came of one line
    if (line <= 0 || static_cast<std::size_t>(line) > from.lines.size())
        return 0;
    return from.lines[static_cast<std::size_t>(line) - 1];
}

// The files of the input in the order the front end read them: its catalogue, then map by
// map its picture, thumbnail, station table and pages; the page pictures and the font last.
std::vector<std::string> reading_order(const device_folder &model)
{
    std::vector<std::string> files = {model.catalogue_from.file};
    for (const device_map &m : model.maps) {
        files.push_back(m.picture_from.file);
        files.push_back(m.thumb_from.file);
        files.push_back(m.table_from.file);
        for (const device_page &p : m.pages)
            files.push_back(p.from);
    }
    for (const device_picture &p : model.page_pictures)
        files.push_back(p.from.file);
    files.push_back(model.font_from.file);
    return files;
}

void print_failure(const pipeline_options &o, const std::vector<finding> &findings,
                   const std::vector<std::string> &order)
{
    finding_counts counts = print_findings(findings, stdout, order);
    std::printf("subway-data %s: %s in %s; %s is left as it was\n", o.verb,
                counts_text(counts).c_str(), shown_safely(o.source.string()).c_str(),
                shown_safely(o.dest.string()).c_str());
    std::fflush(stdout);
}

// What the writer could not do as an error: at the path it names, else at dest.
finding writer_finding(const std::exception &e, const fs::path &dest)
{
    finding f;
    f.severity = level::error;
    if (const auto *w = dynamic_cast<const writer_fault *>(&e)) {
        f.path = w->path;
        f.message = w->message;
    } else {
        f.path = dest.string();
        f.message = e.what();
    }
    return f;
}

// The writer's own failure: what it could not do, a finding of the run like any other.
int writer_failed(const pipeline_options &o, std::vector<finding> &findings,
                  const std::vector<std::string> &order, const std::exception &e)
{
    findings.push_back(writer_finding(e, o.dest));
    print_failure(o, findings, order);
    return 1;
}

// A finding of check on the folder made of the model (its path under the folder) told where
// it came from: at the origin of the file and line that made it, else at dest's file.
finding at_origin(const origin_table &origins, const fs::path &dest, const finding &f)
{
    finding out = f;
    std::string local = fs::path(f.path).lexically_normal().generic_string();
    auto from = origins.find(local);
    if (from == origins.end() || from->second.file.empty()) {
        out.path = (dest / f.path).lexically_normal().string();
        return out;
    }
    out.path = from->second.file;
    out.line = source_line(from->second, f.line);
    out.column = out.line > 0 && from->second.lines.size() != 1 ? f.column : 0;
    for (place &p : out.related) {
        auto there = origins.find(fs::path(p.path).lexically_normal().generic_string());
        if (there == origins.end() || there->second.file.empty()) {
            p.path = (dest / p.path).lexically_normal().string();
            continue;
        }
        p.path = there->second.file;
        p.line = source_line(there->second, p.line);
        p.column = p.line > 0 && there->second.lines.size() != 1 ? p.column : 0;
    }
    return out;
}

}  // namespace

int write_through_pipeline(const device_folder &model, std::vector<finding> findings,
                           const pipeline_options &o, const std::string &written)
{
    std::vector<std::string> order = reading_order(model);
    for (finding &f : device_rules(model))
        findings.push_back(std::move(f));
    if (has_error(findings)) {
        print_failure(o, findings, order);
        return 1;
    }

    std::optional<staged_folder> made;
    try {
        made.emplace(stage_device_folder(model, o.dest));
    } catch (const std::exception &e) {
        return writer_failed(o, findings, order, e);
    }
    staged_folder &staged = *made;
    for (finding &f : staged.findings)
        findings.push_back(f);
    if (has_error(findings)) {
        discard(staged);
        print_failure(o, findings, order);
        return 1;
    }

    // What the viewer will make of it, on its own readers, before it takes DEST's place.
    check_options co;
    co.root = staged.path.string();
    co.device_root = o.device_root;
    co.budget = o.budget;
    check_report report = check_folder(co);
    report.root = o.dest.string();
    origin_table origins = origins_of(model);
    for (const finding &f : placed_findings(report, [&](const finding &g, const std::string &) {
             return at_origin(origins, o.dest, g);
         }))
        findings.push_back(f);
    if (report.unreadable || has_error(findings)) {
        discard(staged);
        print_failure(o, findings, order);
        return 1;
    }

    std::vector<std::string> notes = staged.notes;
    try {
        for (const std::string &n : swap_in(staged))
            notes.push_back(n);
    } catch (const std::exception &e) {
        return writer_failed(o, findings, order, e);
    }
    // DEST is new; what the swap could not finish after that names what is left
    for (finding &w : staged.warnings)
        findings.push_back(std::move(w));
    for (finding &d : staged.depths)
        findings.push_back(std::move(d));
    finding_counts counts = print_findings(findings, stdout, order);
    for (const std::string &n : notes)
        std::printf("subway-data %s: note: %s\n", o.verb, shown_safely(n).c_str());
    std::printf("%s\n", shown_safely(written).c_str());
    std::printf("%s\n", summary_line(report, counts).c_str());
    std::fflush(stdout);
    return 0;
}

bool write_sources(const std::vector<std::pair<std::string, std::string>> &files,
                   const std::string &mark, const fs::path &dest, const staged_check &check,
                   std::vector<finding> *findings, std::vector<std::string> *notes)
{
    try {
        staged_folder staged = stage_source_folder(files, source_catalogue_name, mark, dest);
        *notes = staged.notes;
        if (check) {
            bool error = false;
            const std::string from = staged.path.string();
            for (finding f : check(staged.path)) {
                if (f.path.compare(0, from.size(), from) == 0)
                    f.path = dest.string() + f.path.substr(from.size());
                error = error || f.severity == level::error;
                findings->push_back(std::move(f));
            }
            if (error) {
                discard(staged);
                return false;
            }
        }
        for (const std::string &n : swap_in(staged))
            notes->push_back(n);
        for (finding &w : staged.warnings)
            findings->push_back(std::move(w));
    } catch (const std::exception &e) {
        findings->push_back(writer_finding(e, dest));
        return false;
    }
    return true;
}
