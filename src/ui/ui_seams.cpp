#include "ui/ui_seams.h"

#include "ui/ui_node.h"

namespace game {

}  // namespace game
