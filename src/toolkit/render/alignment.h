#pragma once
// Where text sits in its rectangle: the alignment a control's text style names and the painter draws.

namespace toolkit {

enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

}  // namespace toolkit
