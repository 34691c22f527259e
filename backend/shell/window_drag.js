// The window-drag attribute: a press of the primary button directly on an
// element marked data-window-drag (not on a child of it) and a drag move the
// window; a double click maximises it or gives it back its size. Put into the
// app's own pages before any of their scripts runs.
(() => {
  "use strict";
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.blankoWindow;
  if (!channel) return;

  window.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute("data-window-drag")) return;
    // No text selection or element drag begins under the moving window.
    event.preventDefault();
    channel.postMessage(event.detail === 2 ? "toggle-maximize" : "start-move");
  }, true);
})();
