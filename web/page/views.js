// The board's views: tiles, a compact list (below 600 px unless tiles are asked for, or on
// request) and the wall. The address says which (?view=), next to the order (?sort=).
"use strict";

export const VIEWS = ["board", "list", "wall"];
const NARROW = window.matchMedia("(max-width: 599px)");

function asked() {
  const view = new URLSearchParams(location.search).get("view");
  return VIEWS.includes(view) ? view : "";
}

// The view shown: the one asked for, else the list on a narrow screen and the tiles on others.
export function currentView() {
  return asked() || (NARROW.matches ? "list" : "board");
}

// The view switch's links keep everything else of the address (the order, a group).
function drawSwitch(view) {
  for (const link of document.querySelectorAll("#views a")) {
    const url = new URL(location.href);
    url.searchParams.set("view", link.dataset.view);
    link.href = url.pathname + url.search;
    if (link.dataset.view === view) link.setAttribute("aria-current", "page");
    else link.removeAttribute("aria-current");
  }
}

// Calls changed with the view whenever it changes (a phone turned, the address changed).
export function watchView(changed) {
  const apply = () => {
    const view = currentView();
    document.body.dataset.view = view;
    drawSwitch(view);
    changed(view);
  };
  NARROW.addEventListener("change", apply);
  // Switched here, the page stays (its stream and timelines too); the wall takes the whole screen,
  // which a browser grants only on a click like this one.
  for (const link of document.querySelectorAll("#views a")) {
    link.addEventListener("click", (event) => {
      event.preventDefault();
      history.pushState(null, "", link.href);
      apply();
      if (link.dataset.view === "wall" && document.fullscreenEnabled && !document.fullscreenElement)
        document.documentElement.requestFullscreen().catch(() => {});
    });
  }
  window.addEventListener("popstate", apply);
  apply();
  return apply;
}
