// The data kit's verbs: each takes its command line as its table in main.cpp read it, and
// returns the exit status.
#pragma once

#include "kit/options.h"

int kit_check(const verb_args &args);     // check ROOT: what the viewer will do with a folder
int kit_preview(const verb_args &args);   // preview ROOT MAP OUT.png: hit areas, covered corners
int kit_import(const verb_args &args);    // import SOURCE DEST: a device folder from plain files
int kit_draw(const verb_args &args);      // draw SOURCE DEST: the sample networks from data/
int kit_feed(const verb_args &args);     // feed FEED SOURCE: draw's sources from a GTFS feed
int kit_view(const verb_args &args);      // view ROOT [MAP]: the viewer's window on a folder
