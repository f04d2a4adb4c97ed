// Bench-only page script: the hub's project listing, run inside the real host's page.
import { listProjects } from '$shell/hub/catalog';
import { bridgeCalls } from './counting-bridge';

Object.assign(window, { qmListProjects: listProjects, qmBridgeCalls: bridgeCalls });
