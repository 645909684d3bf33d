#pragma once

namespace workspace {

// The pictures the row-action links of the grids name (<IMG src="add"> and the like), drawn
// once: a coloured badge with a sign.
void RegisterActionPictures();

} // namespace workspace
