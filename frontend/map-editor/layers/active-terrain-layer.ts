// The layer the tile tools paint into is one store, kept with the painting code.
export { activeTerrainLayer } from '../painting/terrain-paint';
