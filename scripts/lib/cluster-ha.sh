# scripts/cluster --ha: the cluster's database as a primary with a synchronous standby, kept by
# pg_auto_failover (see scripts/lib/ha-postgres), and the fail-over drill against it. Source it
# from the repository's root after local-game.sh.

ha_postgres=scripts/lib/ha-postgres

# ha_database_start DIR: starts the servers in DIR (made on first use, which takes a minute or
# two). Sets pg_uri, the connection string for karvel-service --db.
ha_database_start() {
    echo "starting PostgreSQL with a synchronous standby in $1 ..."
    pg_uri=$("$ha_postgres" start "$1")
}

ha_database_stop() {
    "$ha_postgres" stop "$1"
}

# ha_drill DIR: the fail-over drill through the balancer, with the primary killed three times in
# a row, then stopped cleanly, then cut off the network (when nftables can be used); the lost
# server comes back as the new primary's standby after each. Fails if any drill does.
ha_drill() {
    local faults=(kill kill kill halt) failed=0
    if [ "$(id -u)" -eq 0 ] && nft list tables >/dev/null 2>&1; then
        faults+=(cut)
    else
        echo "nftables cannot be used here: no drill with the primary cut off the network" >&2
    fi
    for fault in "${faults[@]}"; do
        echo "== drill: the primary's server $(ha_fault_text "$fault") =="
        "$build_dir/service/server/tests/karvel-failover-drill" --port "$port" \
            --ca "$certs/ca.pem" --db "$pg_uri" --fault "$ha_postgres $fault '$1'" || failed=1
        "$ha_postgres" wait-promoted "$1" || failed=1
        "$ha_postgres" heal "$1" || failed=1
    done
    return "$failed"
}

ha_fault_text() {
    case $1 in
        kill) echo "killed (SIGKILL)" ;;
        halt) echo "stopped cleanly" ;;
        cut) echo "cut off the network" ;;
    esac
}
