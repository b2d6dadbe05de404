// The data kit's verbs: each takes the arguments after its own name and returns the exit status.
#pragma once

int kit_check(int argc, char **argv);     // check ROOT: what the viewer will do with a folder
int kit_preview(int argc, char **argv);   // preview ROOT MAP OUT.png: hit areas, covered corners
int kit_import(int argc, char **argv);    // import SOURCE DEST: a device folder from plain files
int kit_draw(int argc, char **argv);      // draw SOURCE DEST: the sample networks from data/
