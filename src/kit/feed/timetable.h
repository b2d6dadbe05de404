// The lines a feed adds to each station's page: first and last departures of the week, transfers.
#pragma once

#include <string>
#include <vector>

#include "kit/check.h"
#include "kit/feed/checks.h"
#include "kit/feed/gtfs.h"
#include "kit/feed/network.h"

// The rows one station's page takes from the feed at most, so that a feed of a thousand
// headsigns still gives a page the viewer holds.
constexpr std::size_t TIMETABLE_ROWS = 120;

// A page cut to TIMETABLE_ROWS, its last row telling how many rows were left out.
void cap_page(std::vector<std::string> *page);

// The week a timetable tells, Monday to Sunday, as day numbers.
struct feed_week {
    int monday = GTFS_NO_DATE;
    bool ok = false;            // false: the feed has no days, or date lies outside them
};

// The Monday-to-Sunday week holding date (a day number), or with GTFS_NO_DATE the first whole
// week of the feed's days; a date outside them, or a feed without calendars, is a finding.
feed_week choose_week(const gtfs_feed &feed, int date, std::vector<finding> &out);

// A departure as the page shows it: "05:30", past midnight "00:10(다음날)".
std::string clock_text(int seconds);

// For each station of net, the lines its page adds: per line and headsign the first and last
// departure on weekdays, Saturday and Sunday of week, then the transfers of transfers.txt.
// Services that no calendar knows are findings. With changes_to, each station's rows that tell a
// change to another station, with that station (feed_station::changes_to).
std::vector<std::vector<std::string>> timetable_pages(
    const gtfs_feed &feed, const trip_order &order, const feed_network &net, const feed_week &week,
    std::vector<finding> &out, std::vector<std::vector<std::pair<std::string, int>>> *changes_to = nullptr);
