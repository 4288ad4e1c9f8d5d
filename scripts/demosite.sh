# Sourced by the demo runs after scripts/xvfb.sh: serves demo/site (login
# page, game page, update version file) on 127.0.0.1 at the port the demo
# cg.txt names, until the script exits. Sets `port`.
serve_demo_site() {  # LOG_FILE
  local root i
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  port=$(iconv -f GBK -t UTF-8 "$root/demo/skin/config/cg.txt" | sed -n 's/^port *= *\([0-9]*\).*/\1/p' | head -n 1)
  python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/demo/site" >"$1" 2>&1 &
  started+=($!)
  for i in $(seq 1 50); do
    curl -sf "http://127.0.0.1:$port/login.html" >/dev/null && break
    if ! kill -0 "${started[-1]}" 2>/dev/null; then
      echo "run-demo: cannot serve demo/site on 127.0.0.1:$port (is the port taken?)" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "demo site: http://127.0.0.1:$port/login.html"
}
