"use strict";
(async () => {
  const reply = await window.native("__KEY__", { Action: "load" });
  document.getElementById("content").textContent = reply;
})();
