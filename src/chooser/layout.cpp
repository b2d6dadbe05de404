// Label and menu arithmetic, free of SDL.
#include "chooser/chooser.h"

int zoom_percent(float ratio)
{
    float product = ratio * 100.0f;
    return static_cast<int>(static_cast<double>(product) + 0.1);
}

bool in_menu_column(int x, int y, int column_w, int row_h, int rows)
{
    return x > column_w && x < 2 * column_w && y > 0 && y < row_h * rows;
}
