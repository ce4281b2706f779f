// The anatomy pictures of the demo protocol database, drawn from outlines in code:
// the body from the front, from the back and from either side, the face, and two
// detail pictures of the hands and the feet. Each comes out as an 8-bit picture
// with a colour table of its own, colour 0 being the background, so a point can
// be checked to lie on the figure and not beside it.
//
// The figures follow the usual chart convention: on the front, face and detail
// pictures the client faces the viewer, so the client's right side is on the
// viewer's left; on the back picture it is on the viewer's right. The pictures of
// the front, back, face and details are symmetric about their middle, which is
// what lets a left-side point be the mirror of its right-side twin (MirrorX).
//
// Drawing is antialiased in true colour and then mapped onto the fixed colour
// table, which holds the figure's colours and steps between them, so the edges
// stay smooth in 256 colours. The same code gives the same pixels on every run.
#pragma once

#include <QImage>

#include <array>

namespace demo {

enum class Picture { Front, Back, RightSide, LeftSide, Face, Hands, Feet };
inline constexpr std::array kPictures = {Picture::Front, Picture::Back,  Picture::RightSide, Picture::LeftSide,
                                         Picture::Face,  Picture::Hands, Picture::Feet};

struct PictureInfo {
    const char* code;   // starts the labels of the picture's points
    const char* name;
    bool detail;        // shows points at their second position; skipped when stepping
    const char* notes;
    int width;
    int height;
};

const PictureInfo& Info(Picture picture);

// The picture in QImage::Format_Indexed8; the colour table is the same for all.
QImage DrawPicture(Picture picture);

// The picture that shows the client's other side where this one shows one side
// only (the right and left side views); the picture itself for the others.
Picture OtherSide(Picture picture);

// The x of the mirror image of column x on that picture.
int MirrorX(Picture picture, int x);

}  // namespace demo
