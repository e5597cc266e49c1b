/*
 * Holds a self-contained page that fetches /api/library.json once and sums it up. Its status line
 * stays at "Loading library..." until the answer arrives, then counts packs and elements: two
 * packs with 3 and 4 elements read "2 packs, 7 elements indexed", and a pack without an elements
 * list adds 0. Below it stand the first 3000 characters of the indented JSON. A request that fails
 * outright, or an answer that is not JSON, shows "No library found" and the error text instead.
 */
#include "content/FallbackPage.h"

namespace
{
// The leading line feed is part of the page as it has always been served.
constexpr char page[] = R"PAGE(
<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="UTF-8">
  <meta name="viewport" content="width=device-width, initial-scale=1.0">
  <title>Lumbra</title>
  <style>
    * { margin: 0; padding: 0; box-sizing: border-box; }
    body {
      font-family: Inter, -apple-system, sans-serif;
      background: #151517;
      color: #EDECEC;
      display: flex;
      flex-direction: column;
      align-items: center;
      justify-content: center;
      height: 100vh;
      -webkit-font-smoothing: antialiased;
    }
    h1 { font-size: 18px; font-weight: 650; letter-spacing: -1px; margin-bottom: 8px; }
    p { font-size: 13px; color: #828293; letter-spacing: -0.2px; }
    .status { color: #9DDDF0; margin-top: 16px; font-size: 12px; }
    .json-preview {
      margin-top: 24px;
      background: #222224;
      border: 1px solid #303032;
      border-radius: 8px;
      padding: 16px;
      max-width: 380px;
      max-height: 400px;
      overflow: auto;
      font-size: 11px;
      font-family: monospace;
      color: #B7B7C0;
      white-space: pre-wrap;
      word-break: break-all;
    }
  </style>
</head>
<body>
  <h1>Lumbra</h1>
  <p>Angular UI not built yet — showing library index</p>
  <div id="status" class="status">Loading library...</div>
  <div id="jsonPreview" class="json-preview"></div>
  <script>
    fetch('/api/library.json')
      .then(function (response) { return response.json(); })
      .then(function (data) {
        var packs = data.packs || [];
        var elementCount = packs.reduce(function (sum, pack) {
          return sum + (pack.elements || []).length;
        }, 0);
        document.getElementById('status').textContent =
          packs.length + ' packs, ' + elementCount + ' elements indexed';
        document.getElementById('jsonPreview').textContent =
          JSON.stringify(data, null, 2).substring(0, 3000);
      })
      .catch(function (error) {
        document.getElementById('status').textContent = 'No library found';
        document.getElementById('jsonPreview').textContent = String(error);
      });
  </script>
</body>
</html>
)PAGE";
} // namespace

// The length leaves out the literal's closing null, which sizeof counts. The view points into the
// static array, so it stays valid while the program runs.
const std::string_view fallbackPageHtml {page, sizeof (page) - 1};
