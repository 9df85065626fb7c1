/*
 * Builds the HTML text that the document and layout benchmarks load, with the sheet embedded in a
 * style element. The sheet's selectors rely on the numbering the page builder uses, and the
 * benchmarks look up particular ids, so a change to the loops moves those targets. Both functions
 * are inline so that several source files can include them.
 */
#pragma once
// The generated document of the UI document benchmarks: 2,021 elements and
// a 200-rule <style>.
#include <string>

namespace game::bench {

inline std::string make_sheet() {
  std::string css = ":root { --gap: 4px; --accent: #336699; }\n";
  for (int i = 0; i < 200; ++i) {
    const int c = i % 50;
    switch (i % 8) {
      case 0: css += ".c" + std::to_string(c) + " { padding: var(--gap); color: var(--accent); }\n"; break;
      case 1: css += ".c" + std::to_string(c) + ":hover { background-color: #ff0000; color: white; }\n"; break;
      case 2: css += ".s" + std::to_string(i % 20) + " .c" + std::to_string(c) + " { margin: 2px 4px; }\n"; break;
      // Multiples of nine spread the id rules over the page: i = 3 gives #n27 and the last, i =
      // 195, gives #n1755, below the final id n2019.
      case 3: css += "#n" + std::to_string(i * 9) + " { width: 50%; height: calc(10px + 2em); }\n"; break;
      case 4: css += "div.c" + std::to_string(c) + " > span { font-size: 14px; line-height: 1.5; }\n"; break;
      case 5: css += "span.c" + std::to_string(c) + ":first-child { border: 1px solid red; }\n"; break;
      case 6: css += "p.c" + std::to_string(c) + " { text-align: center; letter-spacing: 1px; }\n"; break;
      default: css += ".c" + std::to_string(c) + ".c" + std::to_string((c + 1) % 50) +
                      " { display: flex; justify-content: center; align-items: center; gap: 8px; }\n";
    }
  }
  return css;
}

// body > 20 sections > 10 divs > (1 p + 8 spans), each leaf with a word:
// 2,021 elements.
inline std::string make_html(const std::string& css) {
  std::string html = "<!doctype html><html><head><style>\n" + css + "</style></head><body>";
  // The body has no id. A section spans 101 ids, so section 9 starts at n909, its last div is
  // n1000, that div's p is n1001 and its spans are n1002 to n1009.
  int id = 0;
  auto open = [&](const char* tag, char prefix, int number) {
    html += '<';
    html += tag;
    html += " id=\"n" + std::to_string(id++) + "\" class=\"";
    html += prefix;
    html += std::to_string(number) + "\">";
  };
  for (int s = 0; s < 20; ++s) {
    open("section", 's', s);
    for (int d = 0; d < 10; ++d) {
      open("div", 'c', (s * 10 + d) % 50);
      open("p", 'c', (s + d) % 50);
      html += "Title</p>";
      for (int k = 0; k < 8; ++k) {
        open("span", 'c', (s * 80 + d * 8 + k) % 50);
        html += "item</span>";
      }
      html += "</div>";
    }
    html += "</section>";
  }
  return html + "</body></html>";
}

}  // namespace game::bench
