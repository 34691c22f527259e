// A stand-in for the finished page script: shows dropped and picked paths and
// keeps every window event it receives in window.receivedEvents, where the
// end-to-end tests read them.
const { invoke, listen } = window.blanko;

window.receivedEvents = [];

const drop = document.getElementById("drop");
const dropped = document.getElementById("dropped");

function show(paths) {
  dropped.replaceChildren(...paths.map((path) => {
    const item = document.createElement("li");
    item.textContent = path;
    return item;
  }));
}

for (const name of ["drag-enter", "drag-over", "drag-leave", "drag-drop"]) {
  listen(name, (event) => {
    window.receivedEvents.push({ event: event.event, payload: event.payload });
    drop.classList.toggle("hover", name === "drag-enter" || name === "drag-over");
    if (name === "drag-drop") show(event.payload?.paths ?? []);
  });
}

document.getElementById("pick").addEventListener("click", async () => {
  try {
    show(await invoke("pick_files"));
  } catch (error) {
    console.error(error);
  }
});
