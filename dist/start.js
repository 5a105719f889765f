// つながるまでの画面。つながったら Varnel(https://varnel.app/app)を開く。つながらなければ案内して、10秒ごとにもう一度試す
const ja = !navigator.language || navigator.language.startsWith("ja");
const msg = document.getElementById("msg");
const retry = document.getElementById("retry");
const T = ja ? {
  wait: "Varnel に接続しています…",
  off: "インターネットにつながっていないため、Varnel を開けません。つながると自動で開きます。",
  btn: "もう一度つなぐ",
  busy: "接続しています…",
} : {
  wait: "Connecting to Varnel…",
  off: "Varnel can't be opened because you're offline. It will open automatically once you're connected.",
  btn: "Try again",
  busy: "Connecting…",
};

document.documentElement.lang = ja ? "ja" : "en";
msg.textContent = T.wait;
retry.textContent = T.btn;

const HOME = window.VARNEL_HOME || "https://varnel.app";
let timer = 0;
// つながっても答えないサービスで待ち続けないよう、15秒たっても答えのない確認は失敗として扱う
const PROBE_LIMIT = 15000;

async function tryOpen() {
  clearTimeout(timer);
  retry.disabled = true;
  retry.textContent = T.busy;
  const probe = new AbortController();
  const limit = setTimeout(() => probe.abort(), PROBE_LIMIT);
  try {
    await fetch(HOME + "/favicon.ico", { mode: "no-cors", cache: "no-store", signal: probe.signal });
  } catch {
    msg.textContent = T.off;
    retry.hidden = false;
    retry.disabled = false;
    retry.textContent = T.btn;
    timer = setTimeout(tryOpen, 10000);
    return;
  } finally {
    clearTimeout(limit);
  }
  location.replace(HOME + "/app");
}

retry.addEventListener("click", tryOpen);
window.addEventListener("online", tryOpen);
tryOpen();
