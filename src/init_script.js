// デスクトップアプリがサイトのページに最初に差し込むスクリプト。
// 1つ目: アプリの中で動いていることをページに知らせる(ページはログインボタンの説明を変え、/desktop-finish を進める)。
// 2つ目: 1分ごとに開いている組織のお知らせ件数を読み、アプリに渡す(OS の通知、バッジ)。
(function () {
  window.VARNEL_HOME = "__ORIGIN__";
  if (location.origin !== "__ORIGIN__") return;
  window.VARNEL_DESKTOP = "@VARNEL_APP_VERSION@";

  let last = -1;
  let org = "";

  const inv = (name, args) => {
    const bridge = window.__varnel;
    if (!bridge) return;
    try {
      const pending = bridge.invoke(name, args);
      if (pending && typeof pending.catch === "function") pending.catch(() => {});
    } catch (e) {
      // 失敗しても通知が出ないだけ
    }
  };

  const tick = async () => {
    const m = /^#\/o\/([A-Za-z0-9_-]{1,64})/.exec(location.hash);
    if (!m) return;
    if (m[1] !== org) {
      org = m[1];
      last = -1;
    }
    try {
      const res = await fetch("/api/o/" + org + "/notices", { credentials: "same-origin" });
      if (!res.ok) return;
      const j = await res.json();
      const count = Math.min(9999, Math.max(0, Number(j.unread) || 0));
      inv("notices", {
        count: count,
        fresh: last >= 0 && count > last,
        ja: (document.documentElement.lang || "ja").startsWith("ja"),
      });
      last = count;
    } catch (e) {
      // 件数は次の回にまた見る
    }
  };

  window.addEventListener("hashchange", () => setTimeout(tick, 1500));
  setTimeout(tick, 4000);
  setInterval(tick, 60000);
})();
