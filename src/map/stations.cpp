// Reading one station record with bounded fields.
#include "map/stations.h"

#include "text/scan.h"

record_fate read_station_record(std::FILE *f, std::size_t prefix_length, station_record *r)
{
    std::size_t name_length, file_length;
    if (!read_token(f, r->name, sizeof r->name, &name_length))
        return record_fate::end;
    r->x = 0;
    r->y = 0;
    scan_result rx = read_decimal(f, &r->x);
    scan_result ry = rx == scan_result::ok ? read_decimal(f, &r->y) : rx;
    if (ry == scan_result::end)
        return record_fate::cut_short;
    if (ry == scan_result::not_a_number) {
        skip_line(f);
        return record_fate::no_position;
    }
    if (!read_token(f, r->file, sizeof r->file, &file_length))
        return record_fate::cut_short;
    if (name_length >= PATH_SIZE || file_length >= PATH_SIZE)
        return record_fate::field_too_long;
    if (prefix_length + file_length >= PATH_SIZE)
        return record_fate::path_too_long;
    return record_fate::stored;
}
