#pragma once
// Localised UI texts: a node with "data-l10n-id" shows the active locale's
// message for that key, formatted with the JSON object of "data-l10n-args".
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "text/l10n/message_format.h"

namespace game {

class LocaleRegistry;
class Node;

// The process-wide registry the UI localises with; null until the
// application publishes its own.
void set_ui_locale_registry(LocaleRegistry* registry);
LocaleRegistry* ui_locale_registry();

// Every UI node at or below `node`, through nodes of any kind.
void apply_l10n_to_node(Node& node, LocaleRegistry& registry);

// The argument `name` of a data-l10n-args object: strings as themselves,
// numbers with their compact JSON text; anything else is missing.
bool l10n_arg_lookup(const nlohmann::json& arguments, const std::string& name, l10n::ArgValue& out);

}  // namespace game
