// The page's door to the program, put into the app's own pages before any of
// their scripts runs: window.blanko.invoke(command, args) returns a promise of
// the command's JSON answer (rejected with the error text), and
// window.blanko.listen(event, handler) subscribes to the window's events.
(() => {
  "use strict";
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.blanko;
  if (!channel || window.blanko) return;

  const listeners = new Map();

  function invoke(command, args) {
    const message = JSON.stringify({ command: String(command), args });
    return channel.postMessage(message).then((reply) => {
      const answer = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
      return answer.value;
    });
  }

  // Resolves to a function that ends the subscription.
  function listen(event, handler) {
    if (typeof handler !== "function") {
      return Promise.reject("listen erwartet eine Funktion");
    }
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (message) => handler(message);
    listeners.get(name).add(entry);
    return Promise.resolve(() => listeners.get(name).delete(entry));
  }

  // Called by the window with the event's name and its payload as JSON text.
  function emit(event, payloadText) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    const payload = JSON.parse(payloadText);
    for (const handler of [...handlers]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, "blanko", {
    value: Object.freeze({ invoke, listen }),
    enumerable: true,
  });
  Object.defineProperty(window, "__blankoEmit", { value: emit });
})();
