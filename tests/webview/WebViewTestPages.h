#pragma once

#include "webview/Resource.h"

#include <juce_core/juce_core.h>

#include <optional>

/** Pages and resources for tests and benchmarks of the real browser: generated here, never
    copied, so both see the same bytes.
*/
namespace webview_test_pages
{

/** The page colour, so a screenshot can tell the page from the editor's background. */
inline const juce::String pageColourCss = "#2a7f3f";

/** A page that exercises the whole bridge and reports each result as event "report"
    {key, value}, then emits "pageReady" (C++ answers with "fromCpp") and finally "done".
*/
inline juce::String bridgeTestPage()
{
    return R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge test</title>
<style>html,body{margin:0;height:100%;background:)HTML" +
           pageColourCss + R"HTML(;color:white;font:20px sans-serif}</style></head>
<body><p id="status">loading</p>
<input id="field" style="position:absolute;left:20px;top:100px;width:200px;height:30px">
<script>
const juce = window.__JUCE__;
function report(key, value) { juce.backend.emitEvent("report", { key: key, value: value }); }
window.addEventListener("error", (e) => report("error", String(e.message)));
document.addEventListener("input", (e) => report("typed", e.target.value));

function callNative(name, params) {
  const resultId = Math.floor(Math.random() * 1e9);
  return new Promise((resolve) => {
    const token = juce.backend.addEventListener("__juce__complete", (completion) => {
      if (completion.promiseId !== resultId) return;
      juce.backend.removeEventListener(token);
      resolve(completion.result);
    });
    juce.backend.emitEvent("__juce__invoke", { name: name, params: params, resultId: resultId });
  });
}

juce.backend.addEventListener("fromCpp", (payload) => {
  report("fromCpp", payload);
  // Links to the outside must be refused in the view: the page stays where it is.
  try { window.location.href = "https://example.invalid/elsewhere"; } catch (e) {}
  setTimeout(() => {
    report("stillHere", window.location.href);
    document.getElementById("status").textContent = "done";
    juce.backend.emitEvent("done", null);
  }, 500);
});

window.addEventListener("load", async () => {
  try {
    report("platform", juce.initialisationData.__juce__platform);
    report("functions", juce.initialisationData.__juce__functions);
    report("native", await callNative("addNumbers", [2, 40]));
    report("json", await (await fetch("data.json")).json());
    const binary = await fetch("/blob.bin");
    const bytes = new Uint8Array(await binary.arrayBuffer());
    let sum = 0;
    for (let i = 0; i < bytes.length; ++i) sum = (sum * 31 + bytes[i]) % 1000000007;
    report("binary", { size: bytes.length, checksum: sum, type: binary.headers.get("content-type") });
    report("missing", (await fetch("missing.txt")).status);
  } catch (e) {
    report("error", String(e));
  }
  juce.backend.emitEvent("pageReady", {});
});
</script></body></html>
)HTML";
}

/** A page that reports its load event as "loaded", then on "fetchBody" fetches the path it is
    given and reports the byte count as "fetched".
*/
inline juce::String benchmarkPage()
{
    return R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bench</title></head><body style="background:)HTML" +
           pageColourCss + R"HTML(">
<script>
function post(eventId, payload) {
  if (window.__JUCE__ !== undefined)
    window.__JUCE__.backend.emitEvent(eventId, payload);
  else
    window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ eventId: eventId, payload: payload }));
}
async function fetchBody(path) {
  const started = performance.now();
  const body = await (await fetch(path)).arrayBuffer();
  post("fetched", { size: body.byteLength, ms: performance.now() - started });
}
if (window.__JUCE__ !== undefined)
  window.__JUCE__.backend.addEventListener("fetchBody", (payload) => fetchBody(payload.path));
window.addEventListener("load", () => post("loaded", {}));
</script></body></html>
)HTML";
}

/** Deterministic bytes covering every byte value. */
inline std::vector<std::byte> binaryBody (size_t size)
{
    std::vector<std::byte> bytes (size);
    std::uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<std::byte> (i < 256 ? i : (state >> 16) & 0xff);
    }
    return bytes;
}

/** The checksum the bridge test page computes over a body. */
inline std::int64_t pageChecksum (const std::vector<std::byte>& bytes)
{
    std::int64_t sum = 0;
    for (auto b : bytes)
        sum = (sum * 31 + static_cast<std::int64_t> (b)) % 1000000007;
    return sum;
}

inline web::Resource textResource (const juce::String& text, const juce::String& mimeType)
{
    web::Resource resource;
    resource.data.resize (text.getNumBytesAsUTF8());
    std::memcpy (resource.data.data(), text.toRawUTF8(), resource.data.size());
    resource.mimeType = mimeType;
    return resource;
}

} // namespace webview_test_pages
