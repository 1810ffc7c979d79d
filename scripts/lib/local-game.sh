# Shared by scripts/play and bench/client/run-client-bench: builds for a game service on this
# machine and starts one unless it already answers. Source it from the repository's root.
# Sets: port, url, certs, build_dir, service_pid (empty when a service was already running).

port=8443
url="https://localhost:$port/api"
build_dir=build/play
state_dir=.local

# build_local TARGET...: installs what is missing, makes the certificates, builds the targets
# with the client pointed at the local service.
build_local() {
    scripts/install-deps
    certs=$(scripts/dev-certs)
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKARVEL_API_URL="$url" -DKARVEL_CA_FILE="$certs/ca.pem" >/dev/null
    cmake --build "$build_dir" --target "$@" -j "$(nproc)"
}

service_answers() {
    curl --silent --fail --max-time 2 --cacert "$certs/ca.pem" "$url/status" >/dev/null
}

# A service started here serves every client that uses it: each client of this machine counts
# itself in $clients_dir while it runs, and the last one to end stops the service, wherever it
# was started. So two players in two terminals keep their game when either client ends first.
clients_dir=$state_dir/clients
service_pid_file=$state_dir/karvel-service.pid
service_pid=

# Prints the pids of the clients still counted, forgetting those that ended without saying so.
live_clients() {
    local entry
    for entry in "$clients_dir"/*; do
        [ -e "$entry" ] || continue
        if kill -0 "${entry##*/}" 2>/dev/null; then
            echo "${entry##*/}"
        else
            rm -f "$entry"
        fi
    done
}

stop_local_service() {
    rm -f "$clients_dir/$$"
    [ -n "$(live_clients)" ] && return 0
    local pid
    pid=$(cat "$service_pid_file" 2>/dev/null) || return 0
    rm -f "$service_pid_file"
    kill "$pid" 2>/dev/null || true
    # Not necessarily our child: wait until it has gone.
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# Counts this script as a client of the service on $url, starting karvel-service in the
# background (database and log in .local/) unless one answers; the last client to end stops it.
start_local_service() {
    mkdir -p "$clients_dir"
    touch "$clients_dir/$$"
    trap stop_local_service EXIT
    service_answers && return 0
    # Started in a session of its own, so that it outlives this script when other clients
    # still use it.
    setsid "$build_dir/service/server/karvel-service" --bind 127.0.0.1 --port "$port" \
        --db "$state_dir/games.db" --tls-cert "$certs/server.pem" --tls-key "$certs/server-key.pem" \
        >>"$state_dir/karvel-service.log" 2>&1 </dev/null &
    service_pid=$!
    echo "$service_pid" >"$service_pid_file"
    for _ in $(seq 100); do
        service_answers && return 0
        if ! kill -0 "$service_pid" 2>/dev/null; then
            echo "karvel-service did not start; see $state_dir/karvel-service.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "karvel-service does not answer on $url" >&2
    exit 1
}
