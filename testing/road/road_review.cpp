// road_review <client id> <session id> [<pdf>]: the road's second process (see
// RoadReview.h). Prints what it found; exit status 0 when all of it worked.
#include "testing/road/RoadReview.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: road_review <client id> <session id> [<pdf>]\n");
        return 2;
    }
    const road::Review review = road::ReviewSession(std::stol(argv[1]), std::stol(argv[2]), argc == 4 ? argv[3] : "");
    std::fputs(road::FormatReview(review).c_str(), stdout);
    return review.ok ? 0 : 1;
}
