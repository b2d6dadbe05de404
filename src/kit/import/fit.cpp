// The fitting arithmetic of import --fit, in whole numbers so that every run agrees.
#include "kit/import/fit.h"

#include <algorithm>

int scaled_height(int w, int h, int to)
{
    long long v = (2LL * h * to + w) / (2LL * w);
    return static_cast<int>(std::max(1LL, v));
}

bool largest_fit(int w, int h, long long budget, const map_need &need, int *fit_w, int *fit_h)
{
    if (need(1, scaled_height(w, h, 1)) > budget)
        return false;
    int lo = 1, hi = w;  // need(lo) fits; the answer is in [lo, hi]
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (need(mid, scaled_height(w, h, mid)) <= budget)
            lo = mid;
        else
            hi = mid - 1;
    }
    *fit_w = lo;
    *fit_h = scaled_height(w, h, lo);
    return true;
}

int scaled_coordinate(int p, int from, int to)
{
    long long v = ((2LL * p + 1) * to) / (2LL * from);
    return static_cast<int>(std::clamp(v, 0LL, static_cast<long long>(to) - 1));
}
