#pragma once
// Sorting layers: the project's ordered list of named 2D draw layers. Table
// order is draw order; exactly one layer is the default for nodes that name
// none; a layer may sort its items by global Y. Names become SortingLayer.*
// script constants, so they must be identifiers and not Luau reserved words.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"

namespace game {

struct SortingLayerEntry {
  std::string name;
  bool y_sort = false;
};

struct SortingLayerTable {
  std::vector<SortingLayerEntry> layers;  // index = the layer's number everywhere
  int32_t default_index = 0;

  // The default table: one layer "default" without Y sorting.
  SortingLayerTable();
  SortingLayerTable(const SortingLayerTable&) = delete;
  SortingLayerTable& operator=(const SortingLayerTable&) = delete;
  // Moves take the source's layers (leaving it with none) and copy the index.
  SortingLayerTable(SortingLayerTable&& other) noexcept;
  SortingLayerTable& operator=(SortingLayerTable&& other) noexcept;

  // Index of the first layer named exactly `name`; -1 when none.
  int32_t index_of(const std::string& name) const;
};

// Reads `sorting_layers` of the parsed project.json. True: `out` holds the
// table to install. False: `out` untouched and at least one diagnostic
// appended; every problem of every entry is collected in one pass.
bool read_sorting_layers(const nlohmann::json& root, SortingLayerTable& out,
                         std::vector<SortingLayerDiagnostic>& diagnostics);

// The process-wide table (the default table until installed). The scene tree
// draws from it; the start-up installs the project's table once.
SortingLayerTable& sorting_layers();
void install_sorting_layers(SortingLayerTable& table);

// Not empty, [A-Za-z_] first, [A-Za-z0-9_] after.
bool is_layer_identifier(const std::string& name);
// One of Luau's 21 reserved words, exactly.
bool is_luau_reserved_word(const std::string& name);

}  // namespace game
